/*
 * Gathers formatted rows in one buffer and hands it to the stream whenever a chunk has filled.
 * begin() must come first, since it sizes the buffer that sample() fills without bounds checks;
 * end() writes the remainder.
 */
#include "io/csv_writer.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

#include "io/signal_layout.h"

namespace {

// The longest a double can be written: 17 digits, sign, point and exponent.
constexpr std::size_t MAX_CELL = 32;

} // namespace

void CsvWriter::begin(const RunPlan& plan) {
    const std::vector<std::string> columns = layoutOf(plan.shape).columns;
    std::size_t header = 0;
    for (const std::string& column : columns) {
        header += column.size() + 1;
    }
    // Fewer than CHUNK bytes are pending when a row starts, so room for one more row is enough.
    // For columns time and u that is 65536 + 2 * 33 = 65602 bytes.
    buffer_.assign(CHUNK + std::max(header, columns.size() * (MAX_CELL + 1)), '\0');
    end_ = buffer_.data();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            *end_++ = ',';
        }
        end_ = std::copy(columns[i].begin(), columns[i].end(), end_);
    }
    *end_++ = '\n';
    if (static_cast<std::size_t>(end_ - buffer_.data()) >= CHUNK) {
        write();
    }
}

void CsvWriter::sample(double time, std::span<const double> values) {
    // A compiled "{}" into plain characters: the double goes straight into the
    // buffer, with no format string to read at every cell.
    end_ = fmt::format_to(end_, FMT_COMPILE("{}"), time);
    for (const double value : values) {
        *end_++ = ',';
        end_ = fmt::format_to(end_, FMT_COMPILE("{}"), value);
    }
    *end_++ = '\n';
    if (static_cast<std::size_t>(end_ - buffer_.data()) >= CHUNK) {
        write();
    }
}

void CsvWriter::end() {
    write();
    if (!failed_ && std::fflush(stream_) != 0) {
        fail();
    }
}

void CsvWriter::write() {
    const auto size = static_cast<std::size_t>(end_ - buffer_.data());
    // Rewound even after a failure, so dropped rows cannot run past the buffer.
    end_ = buffer_.data();
    if (failed_ || size == 0) {
        return;
    }
    // Cleared so that fail() does not record an errno left by an earlier call.
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, size, stream_) != size) {
        fail();
    }
}

void CsvWriter::fail() {
    failed_ = true;
    error_ = errno;
    if (stop_ != nullptr) {
        stop_->request(StopRequest::WRITE_FAILED);
    }
}
