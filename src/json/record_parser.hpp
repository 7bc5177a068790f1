#pragma once
// Each record read from the pages' JSON specialises RecordParser<R> with
//   static Result<R> parse(const json::Value& v);
// answering the record or the first reading failure's text.
#include "json/json_read.hpp"

namespace pos {

template <class R>
struct RecordParser;

template <class R>
concept ParsableRecord = requires(const json::Value& v) {
  { RecordParser<R>::parse(v) };
};

}  // namespace pos
