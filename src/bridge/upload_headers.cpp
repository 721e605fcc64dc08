/*
 * Runs a raw upload's header rules one after the other and returns the first error; a rule whose
 * flag is off is skipped.
 */
#include "bridge/upload_headers.hpp"

#include <string>

#include "bridge/raw_input.hpp"
#include "bridge/sample_id.hpp"

namespace kestrune::bridge {

base::Result<void> check_upload_headers(const InputRule& rule, const base::Headers& headers,
                                        std::uint64_t total) {
    if (rule.kind != InputKind::raw_body || !check_body_size(total)) {
        return {};
    }
    // Goes before the file name: when both headers are missing, the sample id's error is the one
    // returned.
    if (rule.reads_sample_id) {
        if (auto sample_id = sample_id_from(headers); !sample_id) {
            return std::unexpected(std::move(sample_id.error()));
        }
    }
    if (rule.reads_file_name && !headers.get(kFileNameHeader)) {
        return base::fail(std::string(kMissingFileName));
    }
    return {};
}

}  // namespace kestrune::bridge
