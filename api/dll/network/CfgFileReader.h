#pragma once
// Sequential reading of a saved configuration file: whole records or
// nothing, so that a file cut short anywhere is seen at the record it cuts.

#include <cstddef>
#include <cstdio>
#include <memory>

namespace vexo {

class CfgFileReader {
 public:
    // Opens a Windows or Linux path for reading as raw bytes.
    explicit CfgFileReader(const char* path);

    bool IsOpen() const { return file_ != nullptr; }
    // True when all `size` bytes were read (always for size 0).
    bool Read(void* buffer, std::size_t size);
    template <class Record>
    bool Read(Record& record) {
        return Read(&record, sizeof record);
    }
    // Reads past `size` bytes; false when the file ends first.
    bool Skip(std::size_t size);

 private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace vexo
