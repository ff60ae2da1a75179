/*
 * Opening a lab reads its configuration, and a folder with problems is refused with a LabError
 * listing every problem found. Otherwise one LabState is built, and the Impl constructs each
 * backend over it and gathers them into a single Platform that callers reach by reference. The
 * Impl keeps the state and the backends alive together. openHandles adds up, by kind, the handles
 * that five of the backends still hold open.
 */
#include "platform/lab/LabNetwork.h"

#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

struct LabNetwork::Impl {
    // Members are initialised in declaration order, so state must stay declared before the
    // backends that take *state, and platform must come after all the backends it is built from.
    explicit Impl(std::unique_ptr<LabState> s)
        : state(std::move(s)),
          registry(*state),
          services(*state),
          netapi(*state),
          security(*state),
          wnet(*state),
          icmp(*state),
          resolver(*state),
          wmi(*state),
          files(*state),
          local(*state),
          platform{registry, services, netapi, security, wnet, icmp, resolver, wmi, files, local} {}

    std::unique_ptr<LabState> state;
    LabRegistry registry;
    LabServices services;
    LabNetApi netapi;
    LabSecurity security;
    LabWNet wnet;
    LabIcmp icmp;
    LabResolver resolver;
    LabWmi wmi;
    LabFiles files;
    LabLocal local;
    Platform platform;
};

LabNetwork::LabNetwork() = default;
LabNetwork::~LabNetwork() = default;

std::unique_ptr<LabNetwork> LabNetwork::open(const std::filesystem::path& directory, LabOptions options) {
    LabProblems problems;
    LabConfig config = readLabConfig(directory, problems);
    if (!problems.empty()) {
        std::string message = "lab \"" + directory.string() + "\" cannot be used:";
        for (const auto& p : problems) message += "\n" + p.text();
        throw LabError(message);
    }
    // The constructor is private, so std::make_unique cannot call it here; new is used directly.
    std::unique_ptr<LabNetwork> lab(new LabNetwork());
    lab->impl_ =
        std::make_unique<Impl>(std::make_unique<LabState>(directory, std::move(options), std::move(config)));
    return lab;
}

Platform& LabNetwork::platform() {
    return impl_->platform;
}

const std::filesystem::path& LabNetwork::directory() const {
    return impl_->state->dir;
}

std::size_t LabNetwork::loadedComputerCount() const {
    return impl_->state->loadedCount();
}

LabScript& LabNetwork::script() {
    return impl_->state->script;
}

// Only five backends are asked; LSA policy handles are counted by the NetApi backend.
LabHandles LabNetwork::openHandles() const {
    LabHandles h;
    h.registryKeys = impl_->registry.openHandleCount();
    h.services = impl_->services.openHandleCount();
    h.lsaPolicies = impl_->netapi.openHandleCount();
    h.icmp = impl_->icmp.openHandleCount();
    h.browseEnumerations = impl_->wnet.openHandleCount();
    return h;
}

}  // namespace qs::platform::lab
