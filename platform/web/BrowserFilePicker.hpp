#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/PieceBacking.hpp"
#include "platform/web/PickedFileName.hpp"
#include "platform/web/ScratchDirectories.hpp"

namespace zuno::web {

// What the page's file chooser offers.
struct FilePickRequest {
    std::string accept;         // the input's accept list ("image/*,video/*"); empty: any file
    bool multiple = false;      // more than one file may be chosen
    std::size_t maxCount = 0;   // files kept of a choice, in order; 0: all
    bool operator==(const FilePickRequest&) const = default;
};

// The photo picker's options ("filter": images, videos or imagesAndVideos; "maxSelectionCount")
// and the file importer's ("contentTypes" or "allowedContentTypes", comma-separated type names;
// "allowsMultipleSelection") as a request to the page.
FilePickRequest photoPickerRequest(const ui::PieceOptions& options);
FilePickRequest fileImporterRequest(const ui::PieceOptions& options);

struct BrowserFilePickerOptions {
    std::size_t maxFileBytes = 64 * 1024 * 1024;
    // Time one chosen file may take to reach the host.
    std::chrono::steady_clock::duration readTimeout = std::chrono::seconds(60);
    // Where each pick's files go: a fresh private directory per pick.
    std::function<std::filesystem::path()> makeDirectory;
};

// The file chooser of the browser page the app is shown in, over the device channel: the page
// opens its file input, and each chosen file's bytes are uploaded to the host and written into
// a private directory of the app, so the pickers complete with paths of our own, never a path
// from the page. The directories go when the picker does.
class BrowserFilePicker final {
public:
    using Options = BrowserFilePickerOptions;

    explicit BrowserFilePicker(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel, Options options = {});

    // The files' paths in the order chosen; none when the person cancelled or there is no page.
    // A file that is too big or could not be read is left out.
    Task<ui::PieceResult> pick(FilePickRequest request);

private:
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
    Options options_;
    ScratchDirectories directories_;
};

// The page's file chooser ("files.pick", "files.read", "files.release") and the photo picker's
// and file importer's backings over it; add before the page loads.
void installBrowserFilePicker();

} // namespace zuno::web
