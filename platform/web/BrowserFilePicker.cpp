/*
 * Turns a picker's options into a request to the browser page, then brings the chosen files to the
 * host and answers with the paths they were written to. The page script keeps each choice under a
 * number that "files.pick" returns; "files.read" and "files.release" name the choice by it, so
 * pick comes first and release last. BrowserFilePicker::pick runs that sequence for both kinds of
 * picker, reading one file at a time. A file that fails is dropped without ending the pick.
 */
#include "platform/web/BrowserFilePicker.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <string_view>

#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::web {

namespace {

// A chosen file list is kept in the page until the host has read it. A file chooser opens only
// right after a tap: without one the page asks for a tap first.
constexpr std::string_view filePickerScript = R"JS(
const picks = new Map();
let nextPick = 0;
const choose = (input, signal) => new Promise((resolve, reject) => {
  let prompt = null;
  const done = (f) => { if (prompt) prompt.remove(); input.remove(); f(); };
  input.addEventListener('change', () => done(() => resolve(Array.from(input.files || []))), {once: true});
  input.addEventListener('cancel', () => done(() => resolve(null)), {once: true});
  signal.addEventListener('abort', () => done(() => reject({code: 'cancelled', message: 'stopped'})), {once: true});
  if (!navigator.userActivation || navigator.userActivation.isActive) { input.click(); return; }
  prompt = document.createElement('div');
  prompt.dataset.testid = 'FilePickerPrompt';
  prompt.style.cssText = 'position:fixed;left:0;right:0;bottom:0;z-index:2147483000;display:flex;gap:12px;padding:16px;' +
    'justify-content:center;background:rgba(20,20,20,.92)';
  const button = (text, action) => {
    const b = document.createElement('button');
    b.textContent = text;
    b.style.cssText = 'font:inherit;padding:10px 18px;border-radius:18px;border:0';
    b.addEventListener('click', action);
    prompt.appendChild(b);
  };
  button('选择文件', () => input.click());
  button('取消', () => done(() => resolve(null)));
  document.body.appendChild(prompt);
});
zuno.device.register('files.pick', async (args, ctx) => {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = String(args.accept || '');
  input.multiple = !!args.multiple;
  input.style.display = 'none';
  document.body.appendChild(input);
  const files = await choose(input, ctx.signal);
  if (!files) throw {code: 'cancelled', message: 'nothing chosen'};
  const pick = ++nextPick;
  picks.set(pick, files);
  return {pick, files: files.map((f) => ({name: f.name, type: f.type, size: f.size}))};
});
zuno.device.register('files.read', async (args) => {
  const files = picks.get(args.pick);
  const file = files && files[args.index];
  if (!file) throw {code: 'gone', message: 'no such file'};
  return zuno.device.withBytes(file, null);
});
zuno.device.register('files.release', async (args) => { picks.delete(args.pick); return null; });
)JS";

// Cuts at commas, trims spaces and drops empty parts: "image, ,pdf" gives "image" and "pdf".
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound includes size() because the last part ends there, not at a comma. For "a,b" start
    // goes 0, 2, 4 and the loop stops; substr at exactly size() is valid and gives an empty part.
    while (start <= text.size()) {
        auto end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        auto part = text.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!part.empty()) out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

// A content type name, with or without its "public." prefix, as accept entries; empty: any file.
std::vector<std::string> acceptOf(std::string type) {
    // "public.image" and "image" become the same name here. "com.adobe.pdf" has no such prefix, so
    // it is matched whole below.
    if (type.starts_with("public.")) type = type.substr(7);
    if (type == "image") return {"image/*"};
    if (type == "movie" || type == "video" || type == "audiovisual-content") return {"video/*"};
    if (type == "audio") return {"audio/*"};
    if (type == "text" || type == "plain-text") return {"text/*"};
    if (type == "pdf" || type == "com.adobe.pdf") return {".pdf", "application/pdf"};
    if (type == "jpeg") return {"image/jpeg"};
    if (type == "png") return {"image/png"};
    return {};  // data, content, item and anything unknown: any file
}

bool isTrue(const std::string& value) { return value == "true" || value == "1"; }

// The size is passed explicitly, so zero bytes inside a file do not cut it short.
void writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

FilePickRequest photoPickerRequest(const ui::PieceOptions& options) {
    const auto filter = ui::pieceOption(options, "filter", "imagesAndVideos");
    FilePickRequest r;
    if (filter == "images") r.accept = "image/*";
    else if (filter == "videos") r.accept = "video/*";
    else r.accept = "image/*,video/*";
    // A missing maximum means one file, so several can be chosen only when the option asks for it.
    const auto max = ui::pieceOption(options, "maxSelectionCount", "1");
    std::size_t count = 1;
    try {
        count = max.empty() ? 1 : static_cast<std::size_t>(std::stoul(max));
    } catch (const std::exception&) {
        // Text that is no number, or one too large for stoul, falls back to a single file.
        count = 1;
    }
    // 0 is the platform's "no limit".
    r.maxCount = count;
    // 0 and 5 both let the page offer several files, 1 does not. The page's input knows only one
    // or many, so pick() applies the exact number afterwards.
    r.multiple = count != 1;
    return r;
}

FilePickRequest fileImporterRequest(const ui::PieceOptions& options) {
    auto types = ui::pieceOption(options, "allowedContentTypes");
    // "contentTypes" is read only when "allowedContentTypes" is absent or empty; the two lists are
    // never merged.
    if (types.empty()) types = ui::pieceOption(options, "contentTypes");
    FilePickRequest r;
    std::vector<std::string> accept;
    for (const auto& type : splitList(types)) {
        auto entries = acceptOf(type);
        // One type that takes any file makes the whole list take any file.
        if (entries.empty()) {
            // Entries already gathered must go too, or they would still narrow the choice:
            // "image,data,pdf" ends with an empty accept list.
            accept.clear();
            break;
        }
        accept.insert(accept.end(), entries.begin(), entries.end());
    }
    // The comma goes before each entry but the first: "pdf,png" becomes
    // ".pdf,application/pdf,image/png".
    for (std::size_t i = 0; i < accept.size(); ++i) r.accept += (i ? "," : "") + accept[i];
    r.multiple = isTrue(ui::pieceOption(options, "allowsMultipleSelection", "false"));
    r.maxCount = r.multiple ? 0 : 1;
    return r;
}

// directories_ is built from options_, not from the parameter, which has been moved from by then.
// This relies on options_ being declared before directories_.
BrowserFilePicker::BrowserFilePicker(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, Options options)
    : channel_(std::move(channel)), options_(std::move(options)), directories_(options_.makeDirectory) {}

// The request is taken by value so that it lives in the coroutine across every wait. No value
// means nothing was chosen; an empty list means files were chosen but none could be kept.
Task<ui::PieceResult> BrowserFilePicker::pick(FilePickRequest request) {
    auto channel = channel_();
    if (!channel) co_return std::nullopt;
    // No timeout, because the person may browse for as long as they like. Only names, types and
    // sizes come back here, so no upload is allowed.
    ui::DeviceRequest ask{.name = "files.pick",
                          .args = {{"accept", request.accept}, {"multiple", request.multiple}},
                          .maxUploadBytes = 0,
                          .timeout = std::nullopt};
    ui::DeviceReply chosen;
    try {
        chosen = co_await channel->request(std::move(ask));
    } catch (const ui::DeviceRequestFailed& e) {
        // Cancelling is an ordinary outcome and is not logged. The code of another failure is
        // escaped first, as it can come from the page.
        if (e.code != "cancelled") logLine("[Files] pick failed: " + escapeForLog(e.code));
        co_return std::nullopt;
    }
    const auto& result = chosen.result;
    // The reply comes from the page, so its shape is checked before anything is taken out; a wrong
    // shape counts as no choice.
    if (!result.is_object() || !result.contains("pick") || !result["pick"].is_number_integer() || !result.contains("files") ||
        !result["files"].is_array())
        co_return std::nullopt;
    const auto pickId = result["pick"].get<std::int64_t>();
    const auto& files = result["files"];
    std::size_t count = files.size();
    // With a maximum of 5 and 7 files chosen, indexes 0 to 4 are read and the last two are never
    // uploaded. A maximum of 0 skips the cut.
    if (request.maxCount && count > request.maxCount) {
        logLine("[Files] kept the first " + std::to_string(request.maxCount) + " of " + std::to_string(count) + " chosen files");
        count = request.maxCount;
    }

    std::vector<std::string> paths;
    std::filesystem::path dir;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& meta = files[i];
        // A missing field or one that is not a string reads as empty, so poor metadata alone does
        // not drop a file.
        const auto text = [&](const char* key) {
            return meta.is_object() && meta.contains(key) && meta[key].is_string() ? meta[key].get<std::string>() : std::string();
        };
        // One request per file makes the byte and time limits apply to each file rather than to
        // the whole pick, and keeps one file's bytes in memory here at a time.
        ui::DeviceRequest read{.name = "files.read",
                               .args = {{"pick", pickId}, {"index", i}},
                               .maxUploadBytes = options_.maxFileBytes,
                               .timeout = options_.readTimeout};
        std::optional<std::vector<std::uint8_t>> bytes;
        std::string failure;
        try {
            bytes = (co_await channel->request(std::move(read))).bytes;
        } catch (const ui::DeviceRequestFailed& e) {
            failure = e.code;
        }
        if (!failure.empty() || !bytes) {
            logLine("[Files] file " + std::to_string(i + 1) + " left out: " + escapeForLog(failure.empty() ? "no bytes" : failure));
            continue;
        }
        // A failure to make the directory or write the file costs this file only; the loop goes on
        // and the release below is still reached.
        try {
            // Made when the first bytes have arrived, so a pick that yields nothing leaves no
            // directory. Later files of the pick share it.
            if (dir.empty()) dir = directories_.make();
            // Three files whose names all come out as "a.jpg" are stored as "a.jpg", "2-a.jpg" and
            // "3-a.jpg": the number starts at 2 for each file and rises until the name is free.
            auto name = safeFileName(text("name"), text("type"));
            // Two files of one name keep both.
            for (int n = 2; taken.contains(name); ++n) name = std::to_string(n) + "-" + safeFileName(text("name"), text("type"));
            taken.insert(name);
            const auto file = dir / name;
            writeFile(file, *bytes);
            // Added only after the write has returned, so each path in the answer names a file
            // that was written.
            paths.push_back(file.string());
        } catch (const std::exception& e) {
            logLine("[Files] file " + std::to_string(i + 1) + " not kept: " + escapeForLog(e.what()));
        }
    }
    // Sent after the last read, since reads need the page's list. The short timeout keeps a page
    // that has gone away from holding back the result for long.
    ui::DeviceRequest release{.name = "files.release", .args = {{"pick", pickId}}, .maxUploadBytes = 0, .timeout = std::chrono::seconds(5)};
    try {
        co_await channel->request(std::move(release));
    } catch (const ui::DeviceRequestFailed&) {
        // The page keeps a list it no longer needs; nothing of ours depends on it.
    }
    co_return paths;
}

void installBrowserFilePicker() {
    ui::addPageScript("files", std::string(filePickerScript));
    // Both backings share this one picker and keep it alive, and with it the directories holding
    // the files they have handed out.
    auto picker = std::make_shared<BrowserFilePicker>();
    ui::setPieceBacking("photoPicker", [picker](ui::PieceOptions options) { return picker->pick(photoPickerRequest(options)); });
    ui::setPieceBacking("fileImporter", [picker](ui::PieceOptions options) { return picker->pick(fileImporterRequest(options)); });
}

} // namespace zuno::web
