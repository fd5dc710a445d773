/*
 * Edits the profile on local copies of nickname and bio, and sends them to the store when the user
 * saves. Until the user edits, the copies follow the store's profile; after that they are left
 * alone until a save succeeds. The avatar goes its own way: the picker yields a path, the file is
 * loaded in the background, the loaded source opens the crop sheet, and the cropped JPEG is
 * uploaded through the store. Failures of both paths are shown from the store's lastError, and
 * both need a session in the environment to send anything.
 */
#include "app/Me/EditProfileScreen.hpp"

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/App/ZunoSession.hpp"
#include "app/Me/MeScreenRules.hpp"
#include "app/Me/MeScreenSupport.hpp"
#include "app/Me/MeStore.hpp"
#include "app/Me/ProfileAvatarViews.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/Background.hpp"
#include "platform/ui/Clock.hpp"
#include "platform/ui/PlatformServices.hpp"

namespace zuno {

using namespace ui;

namespace {
// The pause between the success and closing the editor.
constexpr auto closeDelay = std::chrono::milliseconds(180);

// Reads the whole picked file into memory and hands it to the crop source. A file that cannot be
// opened, fails while being read or holds no bytes gives nullopt, which the caller reports as an
// invalid image.
std::optional<AvatarCropSource> loadPicked(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.empty()) return std::nullopt;
    return AvatarCropSource::make(bytes);
}
} // namespace

// The fields are filled through store_, not the moved-from parameter, so store_ must stay declared
// before nickname_ and bio_ in the class. The store must not be null.
EditProfileScreen::EditProfileScreen(std::shared_ptr<MeStore> store, AvatarCropOptions cropOptions)
    : store_(std::move(store)), cropOptions_(cropOptions), nickname_(store_->profile->nickname), bio_(store_->profile->bio) {
    observe(*store_);
}

bool EditProfileScreen::canSave() const { return me::canSaveProfile(*nickname_, *bio_); }

std::string EditProfileScreen::saveButtonTitle() const { return me::saveButtonTitle(*isSaving_, *saveSucceeded_); }

// Every change of a field's value is an edit, whoever made it.
void EditProfileScreen::setNickname(std::string v) {
    // Writing back the same value is not an edit; without this check a sync that changes nothing
    // would block the later ones.
    if (v == *nickname_) return;
    nickname_ = std::move(v);
    hasLocalEdits_ = true;
}

void EditProfileScreen::setBio(std::string v) {
    if (v == *bio_) return;
    bio_ = std::move(v);
    hasLocalEdits_ = true;
}

// Copies the profile into the fields when the page appears and when the profile changes, unless
// the user has edits or a save is running. It writes through the setters, so a sync that really
// changes a field also sets hasLocalEdits_, and later syncs are skipped until a save clears it.
void EditProfileScreen::syncFieldsFromProfileIfNeeded() {
    if (*hasLocalEdits_ || *isSaving_) return;
    setNickname(me::displayNickname(store_->profile.get()));
    setBio(store_->profile->bio);
}

void EditProfileScreen::saveProfile() {
    // Checked here as well as by the disabled buttons, since this method is public and is reached
    // from both the form and the toolbar.
    if (*isSaving_ || !canSave()) return;
    focusedField_.set(std::nullopt);
    // Clears the mark of an earlier save so that its success title and icon do not stand beside
    // the new attempt.
    saveSucceeded_ = false;
    me::startTask(runSave());
}

Task<void> EditProfileScreen::runSave() {
    // Holds the screen alive across the awaits below, which go on using its members.
    auto self = std::static_pointer_cast<EditProfileScreen>(shared_from_this());
    auto session = environmentObject<ZunoSession>();
    // Leaves before isSaving_ is set, so a missing session does not lock the save buttons.
    if (!session) co_return;
    isSaving_ = true;
    co_await store_->updateProfile(session, *nickname_, *bio_);
    // The outcome of the update is read from the store's lastError. On failure the editor stays
    // open with its edits kept, and the buttons work again for another try.
    if (store_->lastError->has_value()) {
        Haptics::notification("error");
        isSaving_ = false;
        co_return;
    }
    // The fields now match what was sent, so later profile changes may be copied into them again.
    hasLocalEdits_ = false;
    saveSucceeded_ = true;
    Haptics::notification("success");
    try {
        co_await ui::sleep(closeDelay);
    } catch (const boost::system::system_error&) {
        // An interrupted pause counts as finished.
    }
    // isSaving_ is dropped after the dismissal, not before: through the pause and up to this call
    // the buttons stay disabled and no second save can start.
    dismiss();
    isSaving_ = false;
}

// Turns a picked path into the source that opens the crop sheet. On failure no sheet opens and the
// error code goes to the store, whose lastError this page displays.
Task<void> EditProfileScreen::prepareAvatarCrop(std::string pickedItem) {
    auto self = shared_from_this();
    // The job owns the path and touches no member of the screen, so it can run away from the UI
    // state.
    auto load = [path = std::move(pickedItem)] { return loadPicked(path); };
    auto source = co_await runInBackground(std::move(load));
    if (!source) {
        store_->recordProfileError("avatar_image_invalid");
        co_return;
    }
    // The sheet is bound to this state: giving it a value presents the crop sheet.
    avatarCropSource_ = std::move(source);
}

// Sends the cropped picture while the editor stays usable. The flag disables the avatar row for
// the length of the upload, so no new picture is chosen meanwhile; without a session the picture
// is dropped.
Task<void> EditProfileScreen::uploadAvatar(Bytes jpeg) {
    auto self = shared_from_this();
    auto session = environmentObject<ZunoSession>();
    if (!session) co_return;
    isUploadingAvatar_ = true;
    co_await store_->updateAvatar(session, std::move(jpeg));
    isUploadingAvatar_ = false;
}

View EditProfileScreen::body() {
    auto self = std::static_pointer_cast<EditProfileScreen>(shared_from_this());
    const auto& profile = store_->profile.get();
    const bool saving = *isSaving_, uploading = *isUploadingAvatar_;
    const bool disabled = saving || !canSave();

    Children avatar{Button(AvatarPickerRow{profile, me::displayNickname(profile), uploading}.body(), [self] { self->showsPhotoPicker_ = true; })
                        .buttonStyle("plain")
                        .disabled(uploading)
                        .accessibilityIdentifier("EditProfileAvatarRow")};
    if (const auto& state = store_->avatarUploadState.get())
        avatar.push_back(HStack(StackOptions{.spacing = 8},
                                {ProgressView(), Text(*state).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})
                             .accessibilityIdentifier("AvatarUploadState"));

    // The fields write through the setters instead of binding to the states directly. Otherwise
    // typing would not count as an edit, and a profile change could overwrite the user's text.
    Binding<std::string> nickname([self] { return *self->nickname_; }, [self](std::string v) { self->setNickname(std::move(v)); });
    Binding<std::string> bio([self] { return *self->bio_; }, [self](std::string v) { self->setBio(std::move(v)); });
    const View saveLabel = HStack({Spacer(),
                                   saving ? ProgressView() : SystemImage(*saveSucceeded_ ? "checkmark.circle.fill" : "checkmark"),
                                   Text(saveButtonTitle()), Spacer()});
    Children sections{
        Section(avatar),
        Section({TextField("昵称", nickname).autocapitalizationNever().focused(focusedField_.binding(), Field::nickname)
                     .accessibilityIdentifier("EditProfileNickname")},
                Text("昵称")),
        Section({TextEditor(bio, "介绍一下自己")
                     .frame(FrameSpec{.minHeight = 96})
                     .scrollContentBackgroundHidden()
                     .focused(focusedField_.binding(), Field::bio)
                     .accessibilityIdentifier("EditProfileBio"),
                 Text(me::bioCounterText(*bio_))
                     .font(Font::caption2())
                     .foregroundColor(me::bioIsOverLimit(*bio_) ? ZunoTheme::warning() : ZunoTheme::textSecondary())
                     .accessibilityIdentifier("EditProfileBioCounter")},
                Text("个人简介")),
        Section({Button(saveLabel, [self] { self->saveProfile(); }).disabled(disabled).accessibilityIdentifier("EditProfileSave")}),
    };
    if (const auto& error = store_->lastError.get())
        sections.push_back(Section({Text(*error).foregroundColor(Color::red_()).accessibilityIdentifier("EditProfileError")}));

    View form = me::onThemeBackground(List(sections).listStyle("insetGrouped"))
                    .navigationTitle("个人资料")
                    .toolbarItem("confirmationAction", Button(saving ? "保存中" : "保存", [self] { self->saveProfile(); })
                                                           .disabled(disabled)
                                                           .accessibilityIdentifier("EditProfileToolbarSave"));
    // The keyboard's own bar is there only while the keyboard is: drawn always, "完成" would stand
    // beside "保存" as a third way to save.
    if (focusedField_.get().has_value())
        form = form.toolbarItem("keyboard", Button("完成", [self] { self->focusedField_.set(std::nullopt); })
                                                .accessibilityIdentifier("EditProfileKeyboardDone"));
    return form
        .onAppear([self] { self->syncFieldsFromProfileIfNeeded(); })
        .onChange(profile, [self](const MeProfile&, const MeProfile&) { self->syncFieldsFromProfileIfNeeded(); })
        .platformPiece("photoPicker", showsPhotoPicker_.binding(), {{"filter", "images"}, {"maxSelectionCount", "1"}},
                       [self](const std::vector<std::string>& items) {
                           // Only stores the choice; the change handler below starts the loading.
                           // A picker closed without a choice leaves everything as it was.
                           if (!items.empty()) self->pickedAvatarItem_ = items.front();
                       })
        .onChange(*pickedAvatarItem_, [self](const std::optional<std::string>&, const std::optional<std::string>& now) {
            // Clearing the item just below is itself a change, which would bring this handler back
            // with an empty value; that round ends here.
            if (!now) return;
            // Taken over at once, so the same photo can be picked again.
            self->pickedAvatarItem_ = std::nullopt;
            me::startTask(self->prepareAvatarCrop(*now));
        })
        .sheet(avatarCropSource_.binding(), [](const AvatarCropSource& s) { return s.id; },
               [self](const AvatarCropSource& source) {
                   // The upload callback holds the editor weakly, so the sheet does not keep it
                   // alive through it; if the editor is gone when the crop finishes, nothing is
                   // uploaded. An upload that has started holds the editor itself.
                   std::weak_ptr<EditProfileScreen> weak = self;
                   auto options = self->cropOptions_;
                   // The sheet is identified by the source, so a newly picked picture gets a crop
                   // sheet of its own and not the state of the previous one.
                   return child<AvatarCropSheet>([source, weak, options] {
                              return std::make_shared<AvatarCropSheet>(
                                  source,
                                  [weak](Bytes jpeg) {
                                      if (auto editor = weak.lock()) me::startTask(editor->uploadAvatar(std::move(jpeg)));
                                  },
                                  options);
                          }).id(source.id);
               })
        .accessibilityIdentifier("EditProfileScreen");
}

} // namespace zuno
