/*
 * Gives the class its Windows form, in which creation yields a null pointer whatever the folder,
 * size or durability. The remaining members complete the interface without touching a file: they
 * report failure or hand back an empty span.
 */
#include "os/temporary_body.hpp"

namespace kestrune::os {

// Bodies stay in memory on Windows: nothing here is ever created.
std::unique_ptr<TemporaryBody> TemporaryBody::create(const std::filesystem::path&, std::uint64_t,
                                                     Durability) {
    return nullptr;
}

// With no descriptor or mapping ever acquired here, there is nothing to unmap or close.
TemporaryBody::~TemporaryBody() = default;

std::span<std::uint8_t> TemporaryBody::bytes() {
    return {mapping_, size_};
}

std::span<std::uint8_t> TemporaryBody::receive(std::uint64_t, std::uint64_t) {
    return {};
}

base::Result<void> TemporaryBody::store(std::uint64_t) {
    return base::fail("Couldn't save file: not supported");
}

std::expected<void, std::error_code> TemporaryBody::flush_to_disk() {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

std::expected<void, std::error_code> TemporaryBody::name_as(const std::filesystem::path&) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

}  // namespace kestrune::os
