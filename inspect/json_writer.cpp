/*
 * Streams JSON to a file, keeping a stack of the open levels, each with its kind and whether it
 * has a member yet. Values and keys pass through beforeValue, which uses that stack and afterKey_
 * to place the commas. Calls that take a JSON value make their text before writing, so running out
 * of memory leaves the stream as it was; the plain ones write directly, without escaping.
 */
#include "inspect/json_writer.h"

#include <cinttypes>

namespace {

// Compact, on one line, with UTF-8 left unescaped. Bytes that are not valid UTF-8, as a path may
// hold, become U+FFFD; the library's default would throw.
std::string serialised(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Deeper than any document of the report: the levels that begin() keeps
// room for before anything can run out.
constexpr std::size_t levelsKept = 16;

}  // namespace

JsonWriter::JsonWriter(std::FILE* out) : out_(out)
{
    open_.reserve(levelsKept);
}

std::string JsonWriter::membersText(const nlohmann::ordered_json& object)
{
    std::string text;
    for (const auto& [name, member] : object.items()) {
        if (!text.empty()) {
            text += ',';
        }
        text += serialised(name);
        text += ':';
        text += serialised(member);
    }
    return text;
}

void JsonWriter::beforeValue()
{
    // The comma, if one was due, went before the key, so the value after it takes none.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!open_.empty()) {
        if (open_.back().hasMember) {
            std::fputc(',', out_);
        }
        open_.back().hasMember = true;
    }
}

void JsonWriter::write(const std::string& text)
{
    // A failed write shows in the stream's error flag, which the run checks.
    (void)std::fwrite(text.data(), 1, text.size(), out_);
}

void JsonWriter::begin(bool object)
{
    // Room first: a failure leaves nothing written.
    open_.reserve(open_.size() + 1);
    // Must come before the push: it marks the enclosing level as having a member, and that level
    // is still the top one.
    beforeValue();
    std::fputc(object ? '{' : '[', out_);
    open_.push_back({object, false});
}

void JsonWriter::beginObject()
{
    begin(true);
}

void JsonWriter::beginObject(const nlohmann::ordered_json& object)
{
    const std::string text = membersText(object);
    begin(true);
    write(text);
    // write() bypasses beforeValue, so the level is marked by hand; otherwise the next key would
    // follow without a comma.
    open_.back().hasMember = !text.empty();
}

void JsonWriter::endObject()
{
    std::fputc('}', out_);
    open_.pop_back();
}

void JsonWriter::beginArray()
{
    begin(false);
}

void JsonWriter::endArray()
{
    std::fputc(']', out_);
    open_.pop_back();
}

void JsonWriter::key(const std::string& name)
{
    const std::string text = serialised(name) + ':';
    beforeValue();
    write(text);
    afterKey_ = true;
}

// The name goes out as it stands, so it must hold nothing that JSON escapes, such as quotes or
// backslashes. String literals pick this overload.
void JsonWriter::key(const char* plainName)
{
    beforeValue();
    std::fputc('"', out_);
    std::fputs(plainName, out_);
    std::fputs("\":", out_);
    afterKey_ = true;
}

void JsonWriter::value(const nlohmann::ordered_json& value)
{
    const std::string text = serialised(value);
    beforeValue();
    write(text);
}

void JsonWriter::number(std::int64_t value)
{
    beforeValue();
    std::fprintf(out_, "%" PRId64, value);
}

void JsonWriter::plainString(const char* text)
{
    beforeValue();
    std::fputc('"', out_);
    std::fputs(text, out_);
    std::fputc('"', out_);
}

void JsonWriter::null()
{
    beforeValue();
    std::fputs("null", out_);
}

void JsonWriter::elements(std::string_view text)
{
    // Without this, an empty piece would leave a stray comma.
    if (text.empty()) {
        return;
    }
    beforeValue();
    // A failed write shows in the stream's error flag, which the run checks.
    (void)std::fwrite(text.data(), 1, text.size(), out_);
}

void JsonWriter::members(const nlohmann::ordered_json& object)
{
    const std::string text = membersText(object);
    if (text.empty()) {
        return;
    }
    beforeValue();
    write(text);
}

// Ends levels from the innermost outwards, each with its own bracket, until depth are left; at or
// below that depth it does nothing. A key still waiting for its value gets null first, since a
// bracket straight after the colon would not be JSON.
void JsonWriter::closeTo(std::size_t depth)
{
    if (afterKey_ && open_.size() > depth) {
        afterKey_ = false;
        std::fputs("null", out_);
    }
    while (open_.size() > depth) {
        if (open_.back().object) {
            endObject();
        } else {
            endArray();
        }
    }
}

void JsonWriter::endDocument()
{
    std::fputc('\n', out_);
}
