#pragma once
// Every record the typed server calls of ZunoClient take and return.
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Network/Api/MediaPipelineRecords.hpp"
#include "core/Network/Api/MediaRecords.hpp"
#include "core/Network/Api/MediaSendRecords.hpp"
#include "core/Network/Api/MomentRecords.hpp"
#include "core/Network/Api/SocialRecords.hpp"
