#pragma once
#include <exception>
#include <string>

namespace zuno::moments {

// The full rendering of an error for log lines: its type, its case and its values, a reason text
// verbatim ("ZunoError.network(timed out)").
std::string debugDescription(std::exception_ptr error);

// The same rendering for a text a person reads: what may be private stays in the log only. Paths
// and addresses, token-like words and a server's reply text are left out; a short code such as
// "moment.emptyContent" stays ("ZunoError.network(media upload HTTP 403)").
std::string shownDescription(std::exception_ptr error);

} // namespace zuno::moments
