// Fixed-layout records described as tables of fields: each field once, with
// its name, offset, width, type and meaning. The codecs encode and decode by
// walking a table, and the views name and show fields from the same rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "record/coding.h"

namespace harvane::record {

enum class FieldType {
  Signed16,
  Signed32,
  Unsigned32,
  Text,  // zero-terminated inside its field; bytes behind the zero are kept
  Zero,  // padding or reserved: written as zero, never read into the record
};

constexpr std::size_t widthOf(FieldType type) {
  switch (type) {
    case FieldType::Signed16: return 2;
    case FieldType::Signed32:
    case FieldType::Unsigned32: return 4;
    default: return 0;  // texts and zero runs take their width from the row
  }
}

template <std::size_t N>
using CharField = std::array<char, N>;
using TextField = CharField<26>;
using DateLabel = CharField<12>;

template <class R>
using Member = std::variant<std::monostate, std::int16_t R::*, std::int32_t R::*, std::uint32_t R::*,
                            TextField R::*, DateLabel R::*>;

// One row of a layout. `name` is the field's one name, in code, in --check's
// words, in JSON keys and CSV columns. `column` orders the fields in views
// that list them (0: not shown).
template <class R>
struct Field {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  FieldType type;
  Member<R> member;
  int column;
  std::string_view meaning;
};

// True when the rows cover bytes 0 to size - 1 exactly once, each integer row
// is as wide as its type and each text row as wide as its member.
template <class R, std::size_t N>
constexpr bool tiles(const std::array<Field<R>, N>& fields, std::size_t size) {
  std::size_t covered = 0;
  for (std::size_t at = 0; at < size;) {
    const Field<R>* here = nullptr;
    for (const auto& f : fields) {
      if (f.offset == at) here = &f;
    }
    if (here == nullptr || here->width == 0) return false;
    if (widthOf(here->type) != 0 && widthOf(here->type) != here->width) return false;
    if (here->type == FieldType::Text) {
      bool fits = (std::holds_alternative<TextField R::*>(here->member) && here->width == 26) ||
                  (std::holds_alternative<DateLabel R::*>(here->member) && here->width == 12);
      if (!fits) return false;
    }
    at += here->width;
    ++covered;
  }
  return covered == N;
}

// An integer field's value, widened; 0 for texts and zero runs.
template <class R>
std::int64_t integerOf(const R& r, const Field<R>& f) {
  if (auto m = std::get_if<std::int16_t R::*>(&f.member)) return r.**m;
  if (auto m = std::get_if<std::int32_t R::*>(&f.member)) return r.**m;
  if (auto m = std::get_if<std::uint32_t R::*>(&f.member)) return r.**m;
  return 0;
}

// A text field's bytes up to its first zero; empty for other fields.
template <class R>
std::string_view textOf(const R& r, const Field<R>& f) {
  auto view = [](const char* p, std::size_t n) { return std::string_view(p, ::strnlen(p, n)); };
  if (auto m = std::get_if<TextField R::*>(&f.member)) return view((r.**m).data(), (r.**m).size());
  if (auto m = std::get_if<DateLabel R::*>(&f.member)) return view((r.**m).data(), (r.**m).size());
  return {};
}

// Does a text field end inside its width?
template <class R>
bool terminated(const R& r, const Field<R>& f) {
  return textOf(r, f).size() < f.width;
}

template <class R, std::size_t N>
void encodeFields(const R& r, const std::array<Field<R>, N>& fields, unsigned char* p) {
  for (const auto& f : fields) {
    unsigned char* at = p + f.offset;
    if (auto m = std::get_if<std::int16_t R::*>(&f.member)) {
      coding::putS16(at, r.**m);
    } else if (auto m = std::get_if<std::int32_t R::*>(&f.member)) {
      coding::putS32(at, r.**m);
    } else if (auto m = std::get_if<std::uint32_t R::*>(&f.member)) {
      coding::put32(at, r.**m);
    } else if (auto m = std::get_if<TextField R::*>(&f.member)) {
      std::memcpy(at, (r.**m).data(), f.width);
    } else if (auto m = std::get_if<DateLabel R::*>(&f.member)) {
      std::memcpy(at, (r.**m).data(), f.width);
    } else {
      std::memset(at, 0, f.width);
    }
  }
}

// Reads a field into the record from its bytes at `at`, by the type of its member.
template <class R>
void decodeInto(std::int16_t R::*m, const unsigned char* at, std::size_t, R& r) { r.*m = coding::getS16(at); }
template <class R>
void decodeInto(std::int32_t R::*m, const unsigned char* at, std::size_t, R& r) { r.*m = coding::getS32(at); }
template <class R>
void decodeInto(std::uint32_t R::*m, const unsigned char* at, std::size_t, R& r) { r.*m = coding::get32(at); }
template <class R, std::size_t N>
void decodeInto(CharField<N> R::*m, const unsigned char* at, std::size_t width, R& r) {
  std::memcpy((r.*m).data(), at, width);
}

// Reads one field of a record from the record's bytes at `p`.
template <class R>
void decodeField(const Field<R>& f, const unsigned char* p, R& r) {
  std::visit(
      [&](auto m) {
        if constexpr (!std::is_same_v<decltype(m), std::monostate>) decodeInto(m, p + f.offset, f.width, r);
      },
      f.member);
}

template <class R, std::size_t N>
R decodeFields(const std::array<Field<R>, N>& fields, const unsigned char* p) {
  R r{};
  for (const auto& f : fields) decodeField(f, p, r);
  return r;
}

// The same for a table known while compiling, each row's type and place
// read then: a reader of a history decodes thousands of records, and
// asking each row what it is cost more than the reading.
namespace layout_detail {

template <class R, std::size_t N>
R recordOf(const std::array<Field<R>, N>&);

template <const auto& kFields, std::size_t I, class R>
void decodeKnownField(const unsigned char* p, R& r) {
  constexpr const Field<R>& f = kFields[I];
  // Alternative 0 is std::monostate: padding, never read.
  if constexpr (f.member.index() != 0) decodeInto(std::get<f.member.index()>(f.member), p + f.offset, f.width, r);
}

template <const auto& kFields, std::size_t... I>
auto decodeKnownFields(const unsigned char* p, std::index_sequence<I...>) {
  decltype(recordOf(kFields)) r{};
  (decodeKnownField<kFields, I>(p, r), ...);
  return r;
}

}  // namespace layout_detail

template <const auto& kFields>
auto decodeFields(const unsigned char* p) {
  return layout_detail::decodeKnownFields<kFields>(p, std::make_index_sequence<kFields.size()>{});
}

}  // namespace harvane::record
