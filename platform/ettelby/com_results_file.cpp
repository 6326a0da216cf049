#include "ettelby/com_results_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>

COMResultsFile::COMResultsFile(std::string fileName) : fileName_(std::move(fileName)) {}

bool COMResultsFile::fail(std::string text) {
    error_ = fileName_ + ": " + std::move(text);
    file_.close();
    return false;
}

bool COMResultsFile::open() {
    error_.clear();
    if (!file_.open(fileName_, O_RDONLY))
        return fail("cannot open: " + std::generic_category().message(errno));
    fileSize_ = file_.size();
    std::int32_t head[2];
    if (fileSize_ < 8 || !file_.readAt(0, head, sizeof head))
        return fail("the header is incomplete");
    recordCount_ = head[0];
    variableField_ = head[1];
    if (recordCount_ < 0)
        return fail("negative record count " + std::to_string(recordCount_));
    savedIndexes_.clear();
    if (variableField_ > 0) {
        headerSize_ = 8;
        recordLength_ = variableField_ + 1;
    } else {
        // A negative field announces the saved indexes; 0 is a subset of none.
        std::int64_t saved = -static_cast<std::int64_t>(variableField_);
        headerSize_ = 8 + 4 * saved;
        if (headerSize_ > fileSize_)
            return fail("the list of saved variables is incomplete");
        savedIndexes_.resize(static_cast<std::size_t>(saved));
        if (saved > 0 && !file_.readAt(8, savedIndexes_.data(), savedIndexes_.size() * 4))
            return fail("the list of saved variables cannot be read");
        recordLength_ = static_cast<int>(saved + 1);
    }
    std::int64_t end = headerSize_ + static_cast<std::int64_t>(recordCount_) * recordLength_ * 8;
    if (end > fileSize_)
        return fail("the file is shorter than its " + std::to_string(recordCount_) + " records");
    return true;
}

void COMResultsFile::close() { file_.close(); }

bool COMResultsFile::getStartAndEndTime(double &startTime, double &endTime) {
    if (!file_.isOpen() || recordCount_ < 1)
        return false;
    const std::int64_t last = headerSize_ + static_cast<std::int64_t>(recordCount_ - 1) * recordLength_ * 8;
    return file_.readAt(headerSize_, &startTime, 8) && file_.readAt(last, &endTime, 8);
}

bool COMResultsFile::getFinalValues(double **values, int *count, bool savedOnly) {
    *values = nullptr;
    *count = 0;
    if (!file_.isOpen() || recordCount_ < 1)
        return false;
    const std::int64_t counted = headerSize_ + static_cast<std::int64_t>(recordCount_) * recordLength_ * 8;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    if (savedOnly || variableField_ > 0) {
        offset = counted - static_cast<std::int64_t>(recordLength_) * 8;
        length = recordLength_;
    } else {
        offset = counted;
        std::int64_t available = (fileSize_ - counted) / 8;
        length = available;
        if (expectedVariables_ >= 0 && available >= expectedVariables_ + 1)
            length = expectedVariables_ + 1;
        if (length < 1) {
            error_ = fileName_ + ": the record of all variables after the last record is missing";
            return false;
        }
    }
    if (length > 0x7fffffff / 8) {
        error_ = fileName_ + ": the last record is too long";
        return false;
    }
    auto *buffer = static_cast<double *>(std::malloc(static_cast<std::size_t>(length) * sizeof(double)));
    if (!buffer) {
        error_ = fileName_ + ": out of memory";
        return false;
    }
    if (!file_.readAt(offset, buffer, static_cast<std::size_t>(length) * sizeof(double))) {
        std::free(buffer);
        error_ = fileName_ + ": the last record cannot be read";
        return false;
    }
    *values = buffer;
    *count = static_cast<int>(length);
    return true;
}
