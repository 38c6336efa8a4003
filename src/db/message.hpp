#pragma once
// A Firebird message (row buffer plus its metadata) whose fields are all text, so that
// Firebird converts values to and from the column types. Internal to the layer.
#include <firebird/Interface.h>

#include <string>
#include <vector>

#include "db/fb.hpp"
#include "db/value.hpp"

namespace polling::db {

class TextMessage {
 public:
  TextMessage() = default;
  enum class Direction { Input, Output };
  // Builds the text form of `shape` (the metadata of a statement's input or output).
  // Output dates and times stay in their own type and are formatted here, since
  // Firebird's own text for them ("05-MAR-2024") is not the ISO form.
  TextMessage(Firebird::IMessageMetadata* shape, Direction direction);

  unsigned count() const { return static_cast<unsigned>(fields_.size()); }
  const std::string& name(unsigned i) const { return fields_.at(i).name; }
  Value get(unsigned i) const;
  void set(unsigned i, const Value& value);
  void setAll(const std::vector<Value>& values);

  Firebird::IMessageMetadata* metadata() const { return meta_.get(); }
  unsigned char* buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }

 private:
  enum class Kind { Text, FixedText, Date, Time, Timestamp };
  struct Field {
    std::string name;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0;
    Kind kind = Kind::Text;  // FixedText: a CHAR column, whose trailing blanks are padding
  };
  fb::Ref<Firebird::IMessageMetadata> meta_;
  std::vector<unsigned char> buffer_;
  std::vector<Field> fields_;
};

}  // namespace polling::db
