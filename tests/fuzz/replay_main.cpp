// main() of the corpus replays: each fuzz target is also linked with this file into a
// plain program that feeds it every file of the folders (or the files) it is given, whole
// and cut short at a few points, the way a test runs without libFuzzer. A fault aborts
// the program as it would the fuzzer; finding no input at all is a failure too, so a
// moved or emptied corpus cannot pass unnoticed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Only the targets that need set-up (an application object, say) define it.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

bool ReadFile(const std::filesystem::path &path, std::vector<std::uint8_t> &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void Feed(const std::vector<std::uint8_t> &bytes, std::size_t size)
{
    // A copy of exactly the bytes given, so that a read past them is caught by the sanitizer.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s corpus-folder-or-file...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            for (const auto &entry : std::filesystem::directory_iterator(arg, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(arg, error)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "%s: no such corpus folder or file\n", argv[i]);
            return 1;
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no corpus input found: nothing was replayed\n");
        return 1;
    }
    std::size_t runs = 0;
    for (const auto &file : files) {
        std::vector<std::uint8_t> bytes;
        if (!ReadFile(file, bytes)) {
            std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
            return 1;
        }
        std::printf("%s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        std::fflush(stdout);
        const std::size_t n = bytes.size();
        std::vector<std::size_t> sizes{n, 0, n / 3, n / 2};
        if (n > 0)
            sizes.push_back(n - 1);
        std::sort(sizes.begin(), sizes.end());
        sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
        for (const std::size_t size : sizes) {
            Feed(bytes, size);
            ++runs;
        }
    }
    std::printf("%zu corpus files replayed (%zu inputs with their shortened forms)\n", files.size(), runs);
    return 0;
}
