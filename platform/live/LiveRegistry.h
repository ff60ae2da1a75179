#pragma once
// The registry of remote Windows computers through the winreg pipe. Each connectRegistry
// opens a pipe of its own; the keys opened below a connection share that pipe, which closes
// with the last of them. Linux has no registry of its own, so the local computer's registry
// (an empty machine name, the predefined roots used directly) answers 50.

#include <map>
#include <memory>
#include <mutex>

#include "platform/Registry.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/PipeOpener.h"
#include "platform/live/rpc/RpcSession.h"

namespace qs::platform::live {

class LiveRegistry final : public Registry {
public:
    explicit LiveRegistry(rpc::PipeOpener opener);

    Status connectRegistry(const std::string& machineName, HKey root, HKey& result) override;
    Status openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired, HKey& result) override;
    Status createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                     const std::vector<std::uint8_t>* securityDescriptor, HKey& result,
                     bool* created) override;
    Status closeKey(HKey key) override;
    Status enumKey(HKey key, std::uint32_t index, std::string& name) override;
    Status enumValue(HKey key, std::uint32_t index, std::string& name, RegValue& value) override;
    Status queryInfoKey(HKey key, RegKeyInfo& info) override;
    Status queryValue(HKey key, const std::string& valueName, RegValue& value) override;
    Status setValue(HKey key, const std::string& valueName, const RegValue& value) override;
    Status deleteValue(HKey key, const std::string& valueName) override;
    Status deleteKey(HKey parent, const std::string& subKey) override;
    Status loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) override;
    Status unloadKey(HKey key, const std::string& subKey) override;

    std::size_t openHandleCount();

private:
    struct Key {
        std::shared_ptr<rpc::RpcSession> session;
        rpc::ContextHandle remote;
    };
    Status find(HKey key, Key& found);
    HKey add(Key key);
    // One call on the key's pipe; sets the error detail from the outcome.
    template <class Decode>
    Status run(const Key& key, std::uint16_t opnum, const std::vector<std::uint8_t>& request,
               Decode&& decode);
    // QueryValue and EnumValue, asked again with the size the server says it needs.
    template <class Encode, class Decode>
    Status readValue(const Key& key, std::uint16_t opnum, Encode&& encode, Decode&& decode, RegValue& value);

    rpc::PipeOpener opener_;
    std::mutex mutex_;
    std::map<HKey, Key> keys_;
    HKey next_ = 0x1000;
};

// Registry data moves as UTF-16 on the wire and as UTF-8 through the Registry interface.
std::vector<std::uint8_t> registryDataToWire(std::uint32_t type, const std::vector<std::uint8_t>& data);
std::vector<std::uint8_t> registryDataFromWire(std::uint32_t type, const std::vector<std::uint8_t>& data);

}  // namespace qs::platform::live
