#include <cmath>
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
        if (l.id != s.line) continue;
        l.returned += s.units;
        l.paid_back += refund;
      }
    }
    double shares = 0;
    for (const auto& l : lines) {
      shares += l.share;
      // A cash step may take a line past its share by what rounds to the next 5 Ft.
      EXPECT_LT(l.paid_back, l.share + 5) << c.name << ": line " << l.id;
    }
    EXPECT_LE(paid_back, shares) << c.name;
  }
  // Returns priced before shares (at the list price) leave only what is left of the charge.
  std::vector<PaidLine> lines{{1, 1, 5814, 0}, {2, 1, 8720, 0}};
  lines[1].returned = 1;
  EXPECT_EQ(sales::refund_for(lines, 1, 1, false, 8990), 5544);
  EXPECT_EQ(sales::refund_for(lines, 1, 1, false, 20000), 0);
}

// A line's units back one at a time in mixed methods: the last one takes what is left of what
// the line paid, so the line comes back whole, in cash within the 5 Ft of that last step; the
// order as a whole never pays back more than it charged.
TEST(PaidShares, TheLastUnitOfALineTakesWhatIsLeftOfIt) {
  using sales::PaidLine;
  struct Case {
    const char* mix;               // the method of each return, K card, C cash
    std::vector<PaidLine> lines;   // the returned line is 1
    std::vector<int64_t> units;    // per return; one each when empty
    std::vector<double> refunds;
  } cases[] = {
      // A 40 Ft card sale of 5 pieces.
      {"KCKCK", {{1, 5, 40, 0}}, {}, {8, 5, 8, 5, 14}},
      {"KKKKK", {{1, 5, 40, 0}}, {}, {8, 8, 8, 8, 8}},
      {"CCCCK", {{1, 5, 40, 0}}, {}, {10, 5, 10, 5, 10}},
      {"KKKCK", {{1, 5, 40, 0}}, {}, {8, 8, 8, 5, 11}},
      {"CCCCC", {{1, 5, 40, 0}}, {}, {10, 5, 10, 5, 10}},
      // The last in cash: 16 Ft came back by card, so coins reach 36 or 41; never above 40.
      {"CKCKC", {{1, 5, 40, 0}}, {}, {10, 8, 10, 8, 0}},
      {"KKKKC", {{1, 5, 40, 0}}, {}, {8, 8, 8, 8, 5}},
      // Several pieces in one return.
      {"KC", {{1, 5, 40, 0}}, {2, 3}, {16, 20}},
      {"CK", {{1, 5, 40, 0}}, {3, 2}, {25, 15}},
      // The tier-discounted pair of a 31,498 Ft sale (21,323 Ft for the two) beside another line.
      {"CK", {{0, 1, 10175, 0}, {1, 2, 21323, 0}}, {}, {10660, 10663}},
      // In cash the last piece steps the order's refunds to the next 5 Ft, as every cash step does.
      {"KC", {{0, 1, 10175, 0}, {1, 2, 21323, 0}}, {}, {10662, 10665}},
  };
  for (auto& c : cases) {
    std::vector<PaidLine> lines = c.lines;
    double paid_back = 0;
    std::vector<double> got;
    for (size_t i = 0; c.mix[i]; ++i) {
      const int64_t units = c.units.empty() ? 1 : c.units[i];
      const bool cash = c.mix[i] == 'C';
      const double refund = sales::refund_for(lines, 1, units, cash, paid_back);
      got.push_back(refund);
      paid_back += refund;
      for (auto& l : lines) {
        if (l.id != 1) continue;
        l.returned += units;
        l.paid_back += refund;
      }
    }
    EXPECT_EQ(got, c.refunds) << c.mix << " of " << lines.back().share;
    const PaidLine& line = lines.back();
    const bool last_by_card = c.mix[std::char_traits<char>::length(c.mix) - 1] == 'K';
    if (last_by_card) EXPECT_EQ(line.paid_back, line.share) << c.mix;
    else EXPECT_LT(std::abs(line.share - line.paid_back), 5) << c.mix;
    double shares = 0;
    for (const auto& l : lines) shares += l.share;
    EXPECT_LE(paid_back, shares) << c.mix;
  }
}

}  // namespace
}  // namespace pos::test
