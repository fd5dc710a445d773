#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/Me/AvatarCropSheet.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class MeStore;

// The profile editor: nickname and bio within their limits, saved through the store (the editor
// closes on success); a picked picture is cropped in the crop sheet and uploaded as the avatar
// while the editor stays open.
class EditProfileScreen : public ui::Component {
public:
    enum class Field { nickname, bio };

    explicit EditProfileScreen(std::shared_ptr<MeStore> store, AvatarCropOptions cropOptions = {});
    ui::View body() override;

    bool canSave() const;
    std::string saveButtonTitle() const;
    void saveProfile();
    void syncFieldsFromProfileIfNeeded();
    Task<void> prepareAvatarCrop(std::string pickedItem);
    Task<void> uploadAvatar(Bytes jpeg);

private:
    Task<void> runSave();
    void setNickname(std::string v);
    void setBio(std::string v);

    std::shared_ptr<MeStore> store_;
    AvatarCropOptions cropOptions_;
    ui::State<std::string> nickname_;
    ui::State<std::string> bio_;
    ui::State<std::optional<std::string>> pickedAvatarItem_;
    ui::State<bool> showsPhotoPicker_{false};
    ui::State<std::optional<AvatarCropSource>> avatarCropSource_;
    ui::State<bool> isSaving_{false};
    ui::State<bool> isUploadingAvatar_{false};
    ui::State<bool> hasLocalEdits_{false};
    ui::State<bool> saveSucceeded_{false};
    ui::FocusState<Field> focusedField_;
};

} // namespace zuno
