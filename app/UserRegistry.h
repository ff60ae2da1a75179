#pragma once
// The current user's registry branch (HKEY_CURRENT_USER) where there is no Windows registry:
// a .reg file in $XDG_CONFIG_HOME/Quillsend/ (by default ~/.config/Quillsend/UserRegistry.reg).
// It implements the platform's Registry interface for HKEY_CURRENT_USER, so the program's own
// settings code reads and writes it exactly as it would the real registry, whatever backend
// the remote work runs on. Every change is saved at once, through a temporary file and a
// rename, so a crash never leaves half a file.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Registry.h"
#include "platform/formats/RegTree.h"

namespace qs::app {

class UserRegistry final : public platform::Registry {
public:
    // Reads `file` when it exists. A file that cannot be read is kept: it is moved aside
    // (".corrupt" appended) before the first save, and loadError() tells why.
    explicit UserRegistry(std::filesystem::path file);

    // $XDG_CONFIG_HOME/Quillsend/UserRegistry.reg, else $HOME/.config/Quillsend/UserRegistry.reg.
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const { return file_; }
    const std::string& loadError() const { return loadError_; }

    platform::Status connectRegistry(const std::string& machineName, platform::HKey root,
                                     platform::HKey& result) override;
    platform::Status openKey(platform::HKey parent, const std::string& subKey, std::uint32_t samDesired,
                             platform::HKey& result) override;
    platform::Status createKey(platform::HKey parent, const std::string& subKey, std::uint32_t samDesired,
                               const std::vector<std::uint8_t>* securityDescriptor, platform::HKey& result,
                               bool* created = nullptr) override;
    platform::Status closeKey(platform::HKey key) override;
    platform::Status enumKey(platform::HKey key, std::uint32_t index, std::string& name) override;
    platform::Status enumValue(platform::HKey key, std::uint32_t index, std::string& name,
                               platform::RegValue& value) override;
    platform::Status queryInfoKey(platform::HKey key, platform::RegKeyInfo& info) override;
    platform::Status queryValue(platform::HKey key, const std::string& valueName,
                                platform::RegValue& value) override;
    platform::Status setValue(platform::HKey key, const std::string& valueName,
                              const platform::RegValue& value) override;
    platform::Status deleteValue(platform::HKey key, const std::string& valueName) override;
    platform::Status deleteKey(platform::HKey parent, const std::string& subKey) override;
    platform::Status loadKey(platform::HKey key, const std::string& subKey,
                             const std::string& hiveFile) override;
    platform::Status unloadKey(platform::HKey key, const std::string& subKey) override;

private:
    struct Handle {
        std::shared_ptr<platform::RegNode> node;
        std::uint32_t access = 0;
    };
    platform::Status resolve(platform::HKey key, Handle& handle);  // caller holds mutex_
    platform::Status save();                                       // caller holds mutex_

    std::filesystem::path file_;
    std::string loadError_;
    bool corruptFileKept_ = false;
    std::mutex mutex_;
    std::shared_ptr<platform::RegNode> root_ = std::make_shared<platform::RegNode>();
    std::map<platform::HKey, Handle> handles_;
    platform::HKey nextHandle_ = 0x200000000ULL;
};

}  // namespace qs::app
