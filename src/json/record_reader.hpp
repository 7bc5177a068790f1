#pragma once
// Each record read from the pages' JSON specialises RecordReader<R> with
//   static Result<R> read(const json::Value& v);
// answering the record or the first reading failure's text.
#include "json/json_read.hpp"

namespace pos {

template <class R>
struct RecordReader;

template <class R>
concept ReadableRecord = requires(const json::Value& v) {
  { RecordReader<R>::read(v) };
};

}  // namespace pos
