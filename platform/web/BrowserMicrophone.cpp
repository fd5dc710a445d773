/*
 * Records sound in a browser page and turns it into an audio file on the host. Starting a recorder
 * spawns one task that opens the page's microphone, fetches recorded pieces in a loop, and encodes
 * the collected bytes once the page says it is done. The recorder object and that task communicate
 * through a shared Recording, whose flags tell whether the page has opened, whether a stop was
 * asked for and whether the clip is still wanted. The outcome, a file path or an error, is
 * delivered through its `done` member.
 */
#include "platform/web/BrowserMicrophone.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <string_view>
#include <vector>

#include "platform/async/Background.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/media/AudioEncoder.hpp"
#include "platform/media/AudioLevelMeter.hpp"

namespace zuno::capture {

namespace {

// Recordings by the host's id. The recorder hands over what it recorded every timeslice; a take
// waits for the next piece (or the end) and answers with every piece that fits.
constexpr std::string_view microphoneScript = R"JS(
const recordings = new Map();
const wake = (r) => { for (const w of r.waiters.splice(0)) w(); };
const release = (stream) => { for (const t of stream.getTracks()) t.stop(); };
zuno.device.register('microphone.open', async (args, ctx) => {
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia || typeof MediaRecorder === 'undefined')
    throw {code: 'NotFoundError', message: 'no media devices'};
  // A refusal rejects with the browser's own name for it ("NotAllowedError", "NotFoundError").
  const stream = await navigator.mediaDevices.getUserMedia({audio: true});
  if (ctx.signal.aborted) { release(stream); throw {code: 'cancelled', message: ''}; }
  const types = ['audio/webm;codecs=opus', 'audio/ogg;codecs=opus', 'audio/webm', 'audio/mp4'];
  const mimeType = types.find((t) => MediaRecorder.isTypeSupported(t));
  let recorder;
  try { recorder = new MediaRecorder(stream, mimeType ? {mimeType} : {}); } catch (e) { release(stream); throw e; }
  const r = {recorder, chunks: [], done: false, error: null, waiters: []};
  recorder.ondataavailable = (e) => { if (e.data && e.data.size) r.chunks.push(e.data); wake(r); };
  recorder.onstop = () => { release(stream); r.done = true; wake(r); };
  recorder.onerror = (e) => { r.error = (e && e.error && e.error.name) || 'recorder-failed'; release(stream); r.done = true; wake(r); };
  recordings.set(String(args.id), r);
  recorder.start(Math.max(20, Number(args.timeslice) || 200));
  return {mimeType: recorder.mimeType};
});
zuno.device.register('microphone.take', async (args, ctx) => {
  const id = String(args.id);
  const r = recordings.get(id);
  if (!r) throw {code: 'closed', message: 'no such recording'};
  while (!r.chunks.length && !r.done) {
    await new Promise((resolve) => { r.waiters.push(resolve); ctx.signal.addEventListener('abort', resolve, {once: true}); });
    if (ctx.signal.aborted) throw {code: 'cancelled', message: ''};
  }
  if (r.error) { recordings.delete(id); throw {code: r.error, message: 'the recorder failed'}; }
  const parts = [];
  let size = 0;
  while (r.chunks.length && size + r.chunks[0].size <= ctx.maxUploadBytes) { size += r.chunks[0].size; parts.push(r.chunks.shift()); }
  if (!parts.length && r.chunks.length) throw {code: 'too-large', message: r.chunks[0].size + ' bytes'};
  const done = r.done && !r.chunks.length;
  if (done) recordings.delete(id);
  return parts.length ? zuno.device.withBytes(new Blob(parts), {done}) : {done};
});
zuno.device.register('microphone.stop', async (args) => {
  const r = recordings.get(String(args.id));
  if (r && r.recorder.state !== 'inactive') r.recorder.stop();
  return null;
});
zuno.device.register('microphone.close', async (args) => {
  const id = String(args.id);
  const r = recordings.get(id);
  recordings.delete(id);
  if (r) {
    r.recorder.ondataavailable = null;
    if (r.recorder.state !== 'inactive') r.recorder.stop();
    else release(r.recorder.stream);
    r.done = true;
    wake(r);
  }
  return null;
});
)JS";

// What the recorder and its task share. Main executor only.
struct Recording {
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel;
    BrowserMicrophoneOptions options;
    std::filesystem::path file;
    AudioRecorderSettings settings;
    // Key of this recording in the page's map; each request about the recording carries it.
    std::uint64_t id = 0;

    // Never reset, so a Recording runs at most once.
    bool started = false;
    // True from record() on, even while the person is still being asked for access, until a stop,
    // a failure or the end of the page's recorder.
    bool recording = false;
    // Set once the page has answered "microphone.open". Before that a stop has to call off the
    // opening; after it, a stop is a message to the page's recorder.
    bool opened = false;
    // Lets the task tell an end the host asked for from a recorder that ended by itself.
    bool stopRequested = false;
    // Both stop() and the task can send "microphone.stop"; this keeps it to one message.
    bool stopSent = false;
    bool wanted = false;    // someone waits for the file
    bool abandoned = false; // nobody will: write nothing
    // The whole recording so far, in order of arrival. The pieces form one media stream and need
    // not be playable singly, so they are kept together.
    std::vector<std::uint8_t> bytes;
    media::AudioLevelMeter meter;
    RecordingFinished done;
    // Bound to the task started by record(). A cancellation signal is not thread-safe, so it is
    // emitted on the main executor, and it must outlive the task, which holds this Recording.
    asio::cancellation_signal cancel;

    // The id goes as text, for example {"id":"7"}, because the page uses string keys and a
    // JavaScript number could not hold every 64-bit value exactly.
    nlohmann::json args() const { return {{"id", std::to_string(id)}}; }

    // Ends the recording with an error for whoever waits on `done`. An abandoned recording is not
    // logged, as its failure is expected.
    void fail(const std::string& why) {
        recording = false;
        if (!abandoned) logLine("[Microphone] recording failed: " + escapeForLog(why));
        done.fail(std::make_exception_ptr(MicrophoneError(why)));
    }
};

// A request whose answer nobody awaits: stopping and closing the page's recorder.
void tell(std::shared_ptr<Recording> r, const char* name) {
    // Asks for the current channel instead of reusing the one the task began with; without a page
    // there is nobody to tell.
    auto channel = r->channel();
    if (!channel) return;
    // The lambda takes its values as parameters, not captures: parameters are kept in the
    // coroutine's frame, whereas captures would die with the temporary lambda at its first
    // suspension.
    spawnDetached(
        mainExecutor(),
        [](std::shared_ptr<ui::DeviceChannel> channel, ui::DeviceRequest request) -> Task<void> {
            // Copied because the request is moved away before the error message needs the name.
            const std::string name = request.name;
            try {
                co_await channel->request(std::move(request));
            } catch (const ui::DeviceRequestFailed& e) {
                logLine("[Microphone] " + name + " failed: " + escapeForLog(e.code));
            }
        }(std::move(channel), ui::DeviceRequest{.name = name, .args = r->args(), .maxUploadBytes = 0, .timeout = std::chrono::seconds(5)}),
        "[Microphone]");
}

// Last step of a stopped recording: encodes the collected bytes on a background thread, then
// settles `done` back in this coroutine. The abandoned case is tested before the failure, so a
// dropped clip is removed whether or not encoding succeeded.
Task<void> encode(std::shared_ptr<Recording> r) {
    auto bytes = std::move(r->bytes);
    r->bytes.clear();
    const media::AacEncoding encoding{.sampleRate = r->settings.sampleRate, .channels = r->settings.channels, .bitRate = r->settings.bitRate};
    std::string failure;
    // The worker gets its own bytes, path and settings and no pointer to the Recording, which must
    // be touched on the main executor only.
    auto work = runInBackground([bytes = std::move(bytes), file = r->file, encoding] { return media::encodeM4A(bytes, file, encoding); });
    try {
        co_await std::move(work);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (r->abandoned) {
        // Dropped while it was being encoded: the clip is nobody's.
        std::error_code ignored;
        // The error_code overload does not throw, and a file that was never written is no error
        // here.
        std::filesystem::remove(r->file, ignored);
        r->done.fail(std::make_exception_ptr(MicrophoneError("discarded")));
    } else if (!failure.empty()) {
        r->fail("the clip could not be encoded: " + failure);
    } else {
        r->done.fulfil(r->file);
    }
}

// The life of one recording on the host: open, take until done, encode. Each early exit fails
// `done` first, and the exits after a successful opening also tell the page to close its recorder,
// so the microphone does not stay on.
Task<void> run(std::shared_ptr<Recording> r) {
    auto channel = r->channel();
    if (!channel) {
        r->fail("no page");
        co_return;
    }
    std::string failure;
    ui::DeviceRequest open{.name = "microphone.open", .args = r->args(), .maxUploadBytes = 0, .timeout = std::nullopt};
    open.args["timeslice"] = r->options.timeslice.count();
    // No time limit: the person may take their time to allow the microphone.
    try {
        co_await channel->request(std::move(open));
    } catch (const ui::DeviceRequestFailed& e) {
        // The page passes on the browser's own error name, so a refusal arrives here as
        // "NotAllowedError".
        failure = e.code;
    }
    if (!failure.empty()) {
        r->fail(failure);
        co_return;
    }
    r->opened = true;
    // The browser may take a while to grant and start the microphone: this is when sound begins.
    logLine("[Microphone] recording");
    // stop() sends nothing to the page while `opened` is false, so a stop that came before this
    // point is passed on here.
    if (r->stopRequested && !r->stopSent) {
        r->stopSent = true;
        tell(r, "microphone.stop");
    }
    for (;;) {
        // The inner min keeps the unsigned subtraction from wrapping if the limit is ever
        // exceeded. With the default 32 MiB limit and 30 MiB held, room is 2 MiB, so the next take
        // may carry 2 MiB instead of the usual 4.
        const std::size_t room = r->options.maxRecordingBytes - std::min(r->options.maxRecordingBytes, r->bytes.size());
        // Reached only if the page still had more to come: a recording that fills the limit
        // exactly and is reported done leaves the loop before this test.
        if (room == 0) {
            tell(r, "microphone.close");
            r->fail("the recording is too long");
            co_return;
        }
        // The page holds this request until it has a piece or has finished. If its first waiting
        // piece is bigger than the allowance it answers "too-large", which ends the recording
        // below.
        ui::DeviceRequest take{.name = "microphone.take",
                               .args = r->args(),
                               .maxUploadBytes = std::min(room, r->options.maxTakeBytes),
                               .timeout = r->options.takeTimeout};
        std::optional<ui::DeviceReply> reply;
        try {
            reply = co_await channel->request(std::move(take));
        } catch (const ui::DeviceRequestFailed& e) {
            failure = e.code;
        }
        if (!failure.empty()) {
            tell(r, "microphone.close");
            r->fail(failure);
            co_return;
        }
        if (reply->bytes && !reply->bytes->empty()) {
            // Appended before looking at "done", because the last bytes and the end can come in
            // the same answer.
            r->bytes.insert(r->bytes.end(), reply->bytes->begin(), reply->bytes->end());
            // The meter is given everything so far, since a later piece alone may lack the header
            // needed to decode it. Pieces arriving after a stop still join the clip but no longer
            // move the level.
            if (r->recording) r->meter.update(r->bytes);
        }
        if (reply->result.is_object() && reply->result.value("done", false)) break;
    }
    r->recording = false;
    if (!r->stopRequested) {
        // The page's recorder ended by itself (its track went away): there is no clip to send.
        r->fail("the recording ended on its own");
        co_return;
    }
    co_await encode(r);
}

// An abandoning cancellation reaches the task between awaits too: it checks `abandoned`.
void abandon(const std::shared_ptr<Recording>& r) {
    // Set before the cancellation, so that whatever the task does next already sees that the clip
    // is unwanted and keeps its errors out of the log.
    r->abandoned = true;
    r->recording = false;
    // Without a start there is neither a task to cancel nor a recorder in the page.
    if (!r->started) return;
    r->cancel.emit(asio::cancellation_type::terminal);
    // Skipped if the page never opened and the outcome is already settled, as after a refusal or
    // an early stop. For a recording the page has already forgotten, the close does nothing.
    if (r->opened || !r->done.isSettled()) tell(r, "microphone.close");
}

// A handle on a Recording that the task owns as well. Once finished() has been called, destroying
// the handle leaves the task running so the clip can still arrive; otherwise destruction abandons
// the recording.
class BrowserRecorder final : public AudioRecorder {
public:
    explicit BrowserRecorder(std::shared_ptr<Recording> r) : r_(std::move(r)) {}
    ~BrowserRecorder() override {
        if (!r_->wanted) abandon(r_);
    }

    bool record() override {
        // A second call starts nothing and just reports whether the first recording is still
        // going.
        if (r_->started) return r_->recording;
        r_->started = true;
        r_->recording = true;
        auto r = r_;
        // The completion handler keeps the Recording, and with it the cancellation signal, alive
        // until the task ends. It acts only on an exception that escaped the task, such as a
        // cancellation; normal ends have settled `done` themselves.
        asio::co_spawn(mainExecutor(), run(r), asio::bind_cancellation_slot(r->cancel.slot(), [r](std::exception_ptr e) {
                           if (!e) return;
                           // Cancelled, or failed past its own handling: either way no clip.
                           r->recording = false;
                           if (!r->abandoned) logTaskEnd("[Microphone]", e);
                           r->done.fail(std::make_exception_ptr(MicrophoneError(r->abandoned ? "discarded" : "the recording failed")));
                       }));
        return true;
    }

    // Acts by how far the recording got: not started or not yet opened fails it at once, while an
    // opened one is asked to stop and the task goes on to collect the remaining pieces and encode
    // them.
    void stop() override {
        r_->recording = false;
        if (!r_->started) {
            r_->fail("never started");
            return;
        }
        if (r_->stopRequested) return;
        r_->stopRequested = true;
        if (!r_->opened && !r_->done.isSettled()) {
            // Let go before the page had the microphone (the person still being asked): nothing
            // was recorded, and the page's opening is called off.
            r_->fail("stopped before the microphone started");
            // Comes after the failure above, so the waiter is given that specific reason before
            // the completion handler reports its general one.
            r_->cancel.emit(asio::cancellation_type::terminal);
            return;
        }
        if (r_->opened && !r_->stopSent) {
            r_->stopSent = true;
            tell(r_, "microphone.stop");
        }
    }

    bool isRecording() const override { return r_->recording; }

    double averagePower(int channel) override { return r_->meter.averagePower(channel); }

    // More than a getter: it marks the clip as wanted, which keeps the destructor from abandoning
    // the recording.
    RecordingFinished finished() override {
        r_->wanted = true;
        return r_->done;
    }

private:
    std::shared_ptr<Recording> r_;
};

} // namespace

BrowserMicrophone::BrowserMicrophone(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, Options options)
    : channel_(std::move(channel)), options_(options) {}

void BrowserMicrophone::activateRecordingSession() {
    if (!channel_()) throw MicrophoneError("no page to record from");
}

std::unique_ptr<AudioRecorder> BrowserMicrophone::makeRecorder(const std::filesystem::path& file, AudioRecorderSettings settings) {
    // Checked again here because the page may have gone since the session was activated.
    if (!channel_()) throw MicrophoneError("no page to record from");
    if (settings.channels != 1 && settings.channels != 2) throw MicrophoneError("unsupported channel count");
    auto r = std::make_shared<Recording>();
    r->channel = channel_;
    r->options = options_;
    r->file = file;
    r->settings = settings;
    // Counts from 1 and differs for each recorder this object makes, so their entries in the
    // page's map do not collide.
    r->id = ++nextRecording_;
    return std::make_unique<BrowserRecorder>(std::move(r));
}

void installBrowserMicrophone() {
    ui::addPageScript("microphone", std::string(microphoneScript));
    // One instance serves the app, so its recordings share a single id counter.
    setMicrophone(std::make_shared<BrowserMicrophone>());
}

} // namespace zuno::capture
