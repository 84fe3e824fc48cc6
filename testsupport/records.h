// Records for tests, filled by field name through the layouts in record/,
// so that no test lists the fields of a record again.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "record/session_record.h"
#include "record/stats_block.h"

namespace harvane::testing {

using FieldValue = std::variant<std::int64_t, std::string_view>;
using FieldValues = std::initializer_list<std::pair<std::string_view, FieldValue>>;

// Sets each named field of `r`; integers are stored at the field's width as
// the file would hold them. An unknown name or a value of the wrong kind is
// a mistake in the test, thrown as std::logic_error.
template <class R, std::size_t N>
R filled(R r, const std::array<record::Field<R>, N>& fields, FieldValues values) {
  for (const auto& [name, value] : values) {
    const record::Field<R>* field = nullptr;
    for (const auto& f : fields) {
      if (f.name == name && !std::holds_alternative<std::monostate>(f.member)) field = &f;
    }
    if (field == nullptr) throw std::logic_error("no field " + std::string(name));
    const auto* number = std::get_if<std::int64_t>(&value);
    const auto* text = std::get_if<std::string_view>(&value);
    if (auto m = std::get_if<std::int16_t R::*>(&field->member); m && number) {
      r.**m = static_cast<std::int16_t>(*number);
    } else if (auto m32 = std::get_if<std::int32_t R::*>(&field->member); m32 && number) {
      r.**m32 = static_cast<std::int32_t>(*number);
    } else if (auto u32 = std::get_if<std::uint32_t R::*>(&field->member); u32 && number) {
      r.**u32 = static_cast<std::uint32_t>(*number);
    } else if (auto t = std::get_if<record::TextField R::*>(&field->member); t && text) {
      record::storeText(r.**t, *text);
    } else if (auto d = std::get_if<record::DateLabel R::*>(&field->member); d && text) {
      record::storeLabel(r.**d, *text);
    } else {
      throw std::logic_error("wrong kind of value for " + std::string(name));
    }
  }
  return r;
}

// A session record with the named fields set and every other one zero.
inline record::SessionRecord sessionRecord(FieldValues values) {
  return filled(record::SessionRecord{}, record::kSessionFields, values);
}

// The same, changing a record made before.
inline record::SessionRecord sessionRecord(const record::SessionRecord& base, FieldValues values) {
  return filled(base, record::kSessionFields, values);
}

inline record::DailyTotals dailyTotals(FieldValues values) {
  return filled(record::DailyTotals{}, record::kTotalsFields, values);
}

}  // namespace harvane::testing
