#pragma once
// How each record the development server keeps reads as JSON: the fields named here, by name, so
// a file written before a field was added still loads (the field takes its default). A record
// type that gains a field does not compile until the field is named here too.
#include <boost/pfr/tuple_size.hpp>
#include <nlohmann/json.hpp>

#include "tests/support/FakeAccountRoutes.hpp"
#include "tests/support/fake/FakeWorld.hpp"

#define ZUNO_KEPT_FIELD_ONE(field) +1
#define ZUNO_KEPT_RECORD(Type, ...)                                                                                    \
    static_assert(boost::pfr::tuple_size_v<Type> ==                                                                    \
                      (0 NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ZUNO_KEPT_FIELD_ONE, __VA_ARGS__))),                 \
                  #Type " has a field its kept record does not name");                                                  \
    NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Type, __VA_ARGS__)

namespace zuno::fake {

ZUNO_KEPT_RECORD(FakeWorld::User, id, username, nickname, avatarURL, bio, allowByID, allowByQR, coverFileID, coverURL)
ZUNO_KEPT_RECORD(FakeWorld::Message, id, seq, senderID, sentAtMs, msgType, payload, nonce, recalled, editedAtMs, replyTo,
                 clientMsgID)
// A conversation's messages are records of their own ("message"), so a new message writes one
// small record instead of the whole conversation.
static_assert(boost::pfr::tuple_size_v<FakeWorld::Conversation> == 9, "FakeWorld::Conversation has a field its kept record does not name");
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FakeWorld::Conversation, id, isGroup, groupID, title, members, readUpTo, nextSeq,
                                                formerMembers)
ZUNO_KEPT_RECORD(FakeWorld::FriendRequest, id, from, to, hello, source, createdAtMs, status)
ZUNO_KEPT_RECORD(FakeWorld::Friendship, id, acceptedAtMs)
ZUNO_KEPT_RECORD(FakeWorld::Session, userID, deviceID)
ZUNO_KEPT_RECORD(FakeWorld::Device, id, platform, appVersion, name, pushToken, lastSeenMs, lastLoginMs)
ZUNO_KEPT_RECORD(FakeWorld::Tag, id, owner, name, sortOrder, friends)
ZUNO_KEPT_RECORD(FakeWorld::MomentMedia, sortOrder, mediaType, url, mediaFileID)
ZUNO_KEPT_RECORD(FakeWorld::Comment, id, authorID, text, createdAtMs)
ZUNO_KEPT_RECORD(FakeWorld::Moment, id, authorID, text, createdAtMs, visibility, includeUsers, excludeUsers, media, likers,
                 comments, deleted)
ZUNO_KEPT_RECORD(FakeWorld::MediaFile, id, owner, objectID, contentType, contentHash, size, status, header, headerVersion,
                 fileType, scope, uploadSignature, uploaded, processingReadsLeft)

// A message with the conversation it belongs to.
struct KeptMessage {
    std::int64_t conversationID = 0;
    FakeWorld::Message message;
};
ZUNO_KEPT_RECORD(KeptMessage, conversationID, message)

} // namespace zuno::fake

namespace zuno::test {

ZUNO_KEPT_RECORD(FakeAccount, userID, email, emailVerified, username, password, nickname, avatarURL, bio, socialProviders,
                 publicKey, seedCheck, identityInitializedAt)
ZUNO_KEPT_RECORD(FakeAccountState::Conflict, mergeToken, nickname, provider, userID)
ZUNO_KEPT_RECORD(FakeAccountState::PendingMerge, loginKey, provider, userID)

} // namespace zuno::test
