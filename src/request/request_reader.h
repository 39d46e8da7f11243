// Reading the request document: the one entry point from request text to Request.
#pragma once

#include <expected>
#include <string_view>

#include "request/json_error.h"
#include "request/request.h"

namespace vantel::request {

// Reads the whole request text (already known to be valid UTF-8): white space, one Request in object
// or array form, white space. Checks form and type only: any number of files and any quality from
// 0 to 255 are accepted. On the first fault returns its error, positioned by line and column;
// nothing partial survives.
std::expected<Request, JsonError> read_request(std::string_view text);

}  // namespace vantel::request
