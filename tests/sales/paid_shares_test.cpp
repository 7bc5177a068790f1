#include "sales/paid_shares.hpp"

#include <numeric>

#include <gtest/gtest.h>

#include "base/money.hpp"

namespace pos::test {
namespace {

TEST(WholeForints, HalvesGoUp) {
  struct Case {
    double in, whole, cash;
  } cases[] = {
      {161008.36, 161008, 161010}, {155014.5, 155015, 155015}, {1002, 1002, 1000}, {1002.5, 1003, 1005},
      {1003, 1003, 1005},          {0.49999999999999994, 0, 0}, {-0.36, 0, 0},      {-2.5, -2, 0},
      {5814.18, 5814, 5815},       {7.5, 8, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_forints(c.in), c.whole) << c.in;
    EXPECT_EQ(cash_forints(c.in), c.cash) << c.in;
  }
}

TEST(PaidShares, DiscountsAreSharedOutInWholeForintsAddingUpToTheCharge) {
  struct Case {
    double charged;
    std::vector<double> lines;
    std::vector<double> shares;
  } cases[] = {
      // 3 % tier discount on 8,990 + 5,994, then points and the cash rounding: 13,235 charged.
      {13235, {8990, 5994}, {7941, 5294}},
      {14534, {8990, 5994}, {8720, 5814}},  // the tier discount alone: 5,994 paid 5,814
      {14984, {8990, 5994}, {8990, 5994}},  // no discount
      {3005, {1002, 1002, 1001}, {1002, 1002, 1001}},
      {1000, {500, 500, 500}, {334, 333, 333}},  // the spare forint to the first of equal fractions
      {2, {1, 1, 1}, {1, 1, 0}},
      {1000, {1, 1, 1}, {1, 1, 1}},  // more charged than the lines: the lines
      {20000, {8990, 5994}, {8990, 5994}},   // more charged than the lines (shipping): lines at their prices
      {161008.36, {165988}, {161008}},       // a fractional total stored before totals were whole
      {0, {5000, 2000}, {0, 0}},             // paid in full by points
      {500, {0, 0}, {0, 0}},                 // free lines keep their own (nothing)
      {1000, {1500, -500}, {1500, -500}},    // a negative line: allocated as sold
      {900, {1500, -500}, {1350, -450}},
  };
  for (const auto& c : cases) {
    auto shares = sales::paid_shares(c.charged, c.lines);
    EXPECT_EQ(shares, c.shares) << c.charged;
  }
}

TEST(PaidShares, EveryUnitOfALineBackPaysTheWholeShareHoweverItCameBack) {
  struct Case {
    double share;
    int64_t sold;
    std::vector<int64_t> returns;  // units per return, in order
    std::vector<double> refunds;
  } cases[] = {
      {10661, 2, {1, 1}, {5331, 5330}},
      {1000, 3, {1, 1, 1}, {333, 334, 333}},
      {1000, 3, {2, 1}, {667, 333}},
      {1000, 3, {3}, {1000}},
      {5814, 1, {1}, {5814}},
      {0, 2, {1, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    int64_t back = 0;
    std::vector<double> got;
    for (int64_t units : c.returns) {
      got.push_back(sales::share_of_units(c.share, c.sold, back, units));
      back += units;
    }
    EXPECT_EQ(got, c.refunds) << c.share << "/" << c.sold;
    EXPECT_EQ(std::accumulate(got.begin(), got.end(), 0.0), c.share);
  }
}

TEST(PaidShares, CashRefundsStepTheOrderToTheNextFiveForints) {
  using sales::PaidLine;
  struct Step {
    int64_t line, units;
    bool cash;
    double refund;
  };
  struct Case {
    const char* name;
    std::vector<PaidLine> lines;  // share and quantity; `returned` is kept by the walk below
    std::vector<Step> steps;
  } cases[] = {
      {"cash sale back line by line", {{1, 1, 1002, 0}, {2, 1, 1002, 0}, {3, 1, 1001, 0}},
       {{1, 1, true, 1000}, {2, 1, true, 1005}, {3, 1, true, 1000}}},
      {"the tier-discounted line in cash", {{1, 1, 7941, 0}, {2, 1, 5294, 0}}, {{2, 1, true, 5295}, {1, 1, true, 7940}}},
      {"by card: the share itself", {{1, 1, 7941, 0}, {2, 1, 5294, 0}}, {{2, 1, false, 5294}, {1, 1, false, 7941}}},
      {"units of one line", {{1, 2, 10661, 0}}, {{1, 1, true, 5330}, {1, 1, true, 5330}}},
      {"card then cash never pays back more than was charged", {{1, 1, 1003, 0}, {2, 1, 1001, 0}},
       {{1, 1, false, 1003}, {2, 1, true, 1000}}},
  };
  for (auto& c : cases) {
    double paid_back = 0;
    std::vector<PaidLine> lines = c.lines;
    for (const auto& s : c.steps) {
      const double refund = sales::refund_for(lines, s.line, s.units, s.cash, paid_back);
      EXPECT_EQ(refund, s.refund) << c.name << ": line " << s.line;
      paid_back += refund;
      for (auto& l : lines) {
        if (l.id == s.line) l.returned += s.units;
      }
    }
    double shares = 0;
    for (const auto& l : lines) shares += l.share;
    EXPECT_LE(paid_back, shares) << c.name;
  }
  // Returns priced before shares (at the list price) leave only what is left of the charge.
  std::vector<PaidLine> lines{{1, 1, 5814, 0}, {2, 1, 8720, 0}};
  lines[1].returned = 1;
  EXPECT_EQ(sales::refund_for(lines, 1, 1, false, 8990), 5544);
  EXPECT_EQ(sales::refund_for(lines, 1, 1, false, 20000), 0);
}

}  // namespace
}  // namespace pos::test
