/*
 * Turns a statement's input or output metadata into a buffer of length-prefixed VARCHAR fields, so
 * the server converts values to and from the column types; output DATE, TIME and TIMESTAMP keep
 * their native layout and get() formats them as ISO text. The constructor builds the new metadata,
 * records each field's offsets and kind, and marks every field NULL. set() and setAll() fill input
 * fields before buffer() is passed to the server, and get() reads output fields after each fetch
 * into it.
 */
#include "db/message.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace polling::db {
namespace {

constexpr unsigned kMaxVarchar = 32765;

// Byte length of a field's text form: CHAR and VARCHAR get at least 256 and at most the cap
// (VARCHAR(10) gives 256, CHAR(300) gives 300), text BLOBs get the cap, and other types 64.
unsigned textLength(unsigned type, unsigned length) {
  switch (type) {
    case SQL_TEXT:
    case SQL_VARYING:
      // Room for parameters longer than the column, so Firebird reports the truncation.
      return std::min(kMaxVarchar, std::max(length, 256u));
    case SQL_BLOB:
      return kMaxVarchar;
    default:
      return 64;  // numbers, dates, times, booleans
  }
}

}  // namespace

TextMessage::TextMessage(Firebird::IMessageMetadata* shape, Direction direction) {
  fb::call([&](Firebird::ThrowStatusWrapper* st) {
    const unsigned n = shape->getCount(st);
    std::vector<Kind> kinds(n, Kind::Text);
    fb::Ref<Firebird::IMetadataBuilder> builder(shape->getBuilder(st));
    for (unsigned i = 0; i < n; ++i) {
      const unsigned type = shape->getType(st, i);
      // Only BLOB subtype 1 is turned into text; any other subtype throws, naming the column,
      // before any buffer exists.
      if (type == SQL_BLOB && shape->getSubType(st, i) != 1)
        throw DbError(std::string("Binary BLOB column not supported: ") + shape->getField(st, i));
      // Only output keeps native date and time types; input dates go as text for the server to
      // parse.
      if (direction == Direction::Output) {
        const Kind native = type == SQL_TYPE_DATE ? Kind::Date
                            : type == SQL_TYPE_TIME ? Kind::Time
                            : type == SQL_TIMESTAMP ? Kind::Timestamp
                                                    : Kind::Text;
        if (native != Kind::Text) {
          kinds[i] = native;
          builder->setType(st, i, type);
          continue;
        }
      }
      // A CHAR column becomes VARCHAR like the others but is remembered as FixedText so get() can
      // strip its blank padding.
      if (type == SQL_TEXT) kinds[i] = Kind::FixedText;
      builder->setType(st, i, SQL_VARYING);
      builder->setLength(st, i, textLength(type, shape->getLength(st, i)));
      // Character set 0 makes the field length a byte count, which set() compares with the
      // string's size.
      builder->setCharSet(st, i, 0);
      builder->setScale(st, i, 0);
      builder->setSubType(st, i, 0);
    }
    meta_ = fb::Ref<Firebird::IMessageMetadata>(builder->getMetadata(st));
    buffer_.assign(meta_->getMessageLength(st), 0);
    fields_.resize(n);
    for (unsigned i = 0; i < n; ++i) {
      Field& f = fields_[i];
      const char* alias = shape->getAlias(st, i);
      f.name = alias && *alias ? alias : shape->getField(st, i);
      f.offset = meta_->getOffset(st, i);
      f.nullOffset = meta_->getNullOffset(st, i);
      f.length = meta_->getLength(st, i);
      f.kind = kinds[i];
    }
  });
  // Every field starts NULL, so a parameter never set is sent as NULL and a column read before any
  // fetch gives none.
  for (const Field& f : fields_) {
    const short isNull = -1;
    std::memcpy(buffer_.data() + f.nullOffset, &isNull, sizeof isNull);
  }
}

Value TextMessage::get(unsigned i) const {
  const Field& f = fields_.at(i);
  short isNull;
  std::memcpy(&isNull, buffer_.data() + f.nullOffset, sizeof isNull);
  if (isNull) return std::nullopt;
  const unsigned char* data = buffer_.data() + f.offset;
  // Native fields are decoded with the client utility; a DATE leaves time at 0 and a TIME leaves
  // date at 0, and only the parts the kind prints are used.
  if (f.kind == Kind::Date || f.kind == Kind::Timestamp || f.kind == Kind::Time) {
    ISC_DATE date = 0;
    ISC_TIME time = 0;
    if (f.kind == Kind::Time) {
      std::memcpy(&time, data, sizeof time);
    } else {
      std::memcpy(&date, data, sizeof date);
      if (f.kind == Kind::Timestamp) std::memcpy(&time, data + sizeof date, sizeof time);
    }
    unsigned y, mo, d, h, mi, s, frac;
    fb::util()->decodeDate(date, &y, &mo, &d);
    fb::util()->decodeTime(time, &h, &mi, &s, &frac);
    char text[40];
    if (f.kind == Kind::Date)
      std::snprintf(text, sizeof text, "%04u-%02u-%02u", y, mo, d);
    else if (f.kind == Kind::Time)
      std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", h, mi, s, frac);
    else
      std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%04u", y, mo, d, h, mi, s, frac);
    return std::string(text);
  }
  unsigned short len;
  std::memcpy(&len, buffer_.data() + f.offset, sizeof len);
  std::string text(reinterpret_cast<const char*>(buffer_.data() + f.offset + sizeof len), len);
  // Trailing blanks are padding: "AB  " becomes "AB", and an all-blank value, where
  // find_last_not_of gives npos and npos + 1 is 0, becomes "".
  if (f.kind == Kind::FixedText) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void TextMessage::set(unsigned i, const Value& value) {
  const Field& f = fields_.at(i);
  if (f.kind != Kind::Text && f.kind != Kind::FixedText)
    throw DbError("Field " + f.name + " is read only");
  const short isNull = value ? 0 : -1;
  std::memcpy(buffer_.data() + f.nullOffset, &isNull, sizeof isNull);
  const std::string& text = value ? *value : std::string();
  // A value longer than the field's byte length throws in the form of the server's truncation
  // message instead of being cut.
  if (text.size() > f.length)
    throw DbError("arithmetic exception, numeric overflow, or string truncation (value of " +
                  std::to_string(text.size()) + " bytes for " + f.name + ")");
  const auto len = static_cast<unsigned short>(text.size());
  std::memcpy(buffer_.data() + f.offset, &len, sizeof len);
  std::memcpy(buffer_.data() + f.offset + sizeof len, text.data(), text.size());
}

void TextMessage::setAll(const std::vector<Value>& values) {
  // A missing or extra value throws before any field is written.
  if (values.size() != count())
    throw DbError("Statement expects " + std::to_string(count()) + " parameters, got " +
                  std::to_string(values.size()));
  for (unsigned i = 0; i < count(); ++i) set(i, values[i]);
}

}  // namespace polling::db
