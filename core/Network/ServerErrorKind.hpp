/*
 * Names error kinds as shared strings; the status mapping also builds some from an action label,
 * as "recall" + ".tooLate", so both spellings must agree.
 */
#pragma once
#include <string>

namespace zuno::ServerErrorKind {

inline const std::string recallTooLate = "recall.tooLate";
inline const std::string recallNotSender = "recall.notSender";
inline const std::string editTooLate = "edit.tooLate";
inline const std::string editNotSender = "edit.notSender";
inline const std::string messageNotFound = "message.notFound";
inline const std::string payloadTooLarge = "payload.tooLarge";
inline const std::string unknown = "unknown";

} // namespace zuno::ServerErrorKind
