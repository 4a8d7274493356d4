#include "inspect/json_writer.h"

void JsonWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMember_.empty()) {
        if (hasMember_.back()) {
            std::fputc(',', out_);
        }
        hasMember_.back() = true;
    }
}

void JsonWriter::put(const nlohmann::ordered_json& value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // A failed write shows in the stream's error flag, which the run checks.
    (void)std::fwrite(text.data(), 1, text.size(), out_);
}

void JsonWriter::beginObject()
{
    beforeValue();
    std::fputc('{', out_);
    hasMember_.push_back(false);
}

void JsonWriter::endObject()
{
    std::fputc('}', out_);
    hasMember_.pop_back();
}

void JsonWriter::beginArray()
{
    beforeValue();
    std::fputc('[', out_);
    hasMember_.push_back(false);
}

void JsonWriter::endArray()
{
    std::fputc(']', out_);
    hasMember_.pop_back();
}

void JsonWriter::key(const std::string& name)
{
    beforeValue();
    put(name);
    std::fputc(':', out_);
    afterKey_ = true;
}

void JsonWriter::value(const nlohmann::ordered_json& value)
{
    beforeValue();
    put(value);
}

void JsonWriter::members(const nlohmann::ordered_json& object)
{
    for (const auto& [name, member] : object.items()) {
        key(name);
        value(member);
    }
}

void JsonWriter::endDocument()
{
    std::fputc('\n', out_);
}
