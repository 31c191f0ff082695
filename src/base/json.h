// JSON reading the way our files are read: object keys matched without regard to case
// (an exact match first), unknown keys ignored, a value of the wrong type leaving the
// field as it was. Only malformed JSON is an error.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

using json = nlohmann::ordered_json;

// Parses text; the error carries the parser's message.
Result<json> parseJson(std::string_view text);
// The member of an object whose key equals `key` without regard to case; null when absent.
const json* member(const json& obj, std::string_view key);

// Each reads the member into `out` only when it has the right type.
void readText(const json& obj, std::string_view key, std::string& out);
void readTexts(const json& obj, std::string_view key, std::vector<std::string>& out);
