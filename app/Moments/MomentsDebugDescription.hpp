#pragma once
#include <exception>
#include <string>

namespace zuno::moments {

// The full rendering of an error for log lines (never the screen): its type, its case and its
// values, a reason text verbatim ("ZunoError.network(timed out)").
std::string debugDescription(std::exception_ptr error);

} // namespace zuno::moments
