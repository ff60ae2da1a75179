// A shortcut's destination folder comes from the managed computer's registry: its shell
// folder values, whose %VARIABLES% lead to other values, and so on. Any user of that
// computer can write their own branch. Whatever the values hold, reading a folder and turning
// it into a path on the administrative share must end, within bounded work, with a path on
// that computer or a refusal.
//
// The demo lab (copied to a temporary folder) answers every call but the reads of shell
// folder values, which answer the input's texts: the input is split at '\n', and the n-th
// value read gets the n-th text (round and round). The first byte picks the folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/SpecialFolders.h"
#include "platform/Platform.h"
#include "platform/lab/LabNetwork.h"
#include "platform/lab/LabScript.h"

using namespace qs::platform;

namespace {

constexpr const char* kComputer = "BR-XP01";

// The lab's registry, but shell folder values answer the fuzzer's texts.
class FuzzedFolders final : public Registry {
public:
    explicit FuzzedFolders(Registry& inner) : inner_(inner) {}
    void setTexts(std::vector<std::string> texts) {
        texts_ = std::move(texts);
        next_ = 0;
    }

    Status connectRegistry(const std::string& machineName, HKey root, HKey& result) override {
        return inner_.connectRegistry(machineName, root, result);
    }
    Status openKey(HKey parent, const std::string& subKey, std::uint32_t sam, HKey& result) override {
        return inner_.openKey(parent, subKey, sam, result);
    }
    Status createKey(HKey parent, const std::string& subKey, std::uint32_t sam,
                     const std::vector<std::uint8_t>* descriptor, HKey& result, bool* created) override {
        return inner_.createKey(parent, subKey, sam, descriptor, result, created);
    }
    Status closeKey(HKey key) override { return inner_.closeKey(key); }
    Status enumKey(HKey key, std::uint32_t index, std::string& name) override {
        return inner_.enumKey(key, index, name);
    }
    Status enumValue(HKey key, std::uint32_t index, std::string& name, RegValue& value) override {
        return inner_.enumValue(key, index, name, value);
    }
    Status queryInfoKey(HKey key, RegKeyInfo& info) override { return inner_.queryInfoKey(key, info); }
    Status queryValue(HKey key, const std::string& name, RegValue& value) override {
        if (!isFolderValue(name) || texts_.empty()) return inner_.queryValue(key, name, value);
        const std::string& text = texts_[next_++ % texts_.size()];
        value.type = kRegExpandSz;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return kErrorSuccess;
    }
    Status setValue(HKey key, const std::string& name, const RegValue& value) override {
        return inner_.setValue(key, name, value);
    }
    Status deleteValue(HKey key, const std::string& name) override { return inner_.deleteValue(key, name); }
    Status deleteKey(HKey parent, const std::string& subKey) override {
        return inner_.deleteKey(parent, subKey);
    }
    Status loadKey(HKey key, const std::string& subKey, const std::string& file) override {
        return inner_.loadKey(key, subKey, file);
    }
    Status unloadKey(HKey key, const std::string& subKey) override { return inner_.unloadKey(key, subKey); }

private:
    static bool isFolderValue(const std::string& name) {
        for (const auto& f : qs::engine::SpecialFolderTable())
            if (f.root != qs::engine::FolderRoot::Function && !f.valueName.empty() && f.valueName == name)
                return true;
        return false;
    }

    Registry& inner_;
    std::vector<std::string> texts_;
    std::size_t next_ = 0;
};

struct Setup {
    std::unique_ptr<lab::LabNetwork> network;
    std::unique_ptr<FuzzedFolders> registry;
    std::unique_ptr<Platform> platform;

    Setup() {
        namespace fs = std::filesystem;
        const fs::path dir =
            fs::temp_directory_path() / ("qs-fuzz-destination-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::copy(QS_SOURCE_LAB_DIR, dir, fs::copy_options::recursive);
        lab::LabOptions options;
        options.latencyFactor = 0;
        network = lab::LabNetwork::open(dir, options);
        network->script().setRecording(false);  // the journal would grow with every input
        Platform& p = network->platform();
        registry = std::make_unique<FuzzedFolders>(p.registry);
        platform.reset(new Platform{*registry, p.services, p.netapi, p.security, p.wnet, p.icmp, p.resolver,
                                    p.wmi, p.files, p.local});
        install(platform.get());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    std::vector<std::string> texts(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == '\n')
            texts.emplace_back();
        else
            texts.back().push_back(static_cast<char>(data[i]));
    }
    setup.registry->setTexts(texts);
    const int row = data[0] % static_cast<int>(qs::engine::kSpecialFolderCount);
    std::string path;
    if (qs::engine::ReadSpecialFolder(kComputer, row, path)) {
        const std::string share = qs::engine::ToAdminSharePath(kComputer, path);
        if (!share.empty() && share.rfind(std::string("\\\\") + kComputer + "\\", 0) != 0) __builtin_trap();
    }
    std::string expanded = texts[0];
    (void)qs::engine::ExpandShellVariables(kComputer, expanded);
    return 0;
}
