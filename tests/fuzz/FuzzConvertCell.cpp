// libFuzzer target: whatever the bytes, converting one cell into a database (loading, set-up,
// portrayal, geometry, every table writer, then the tiled area writers) must neither crash
// nor read or write outside a buffer.
//
// Every run starts from the same database: a copy of one template made once, with its
// SpatiaLite metadata and every output table already created by converting a cell that holds
// only its data-set records. A run then costs the conversion, not the schema, and no run sees
// what an earlier one wrote.
#include "batch/ProcessCharts.h"

#include "../cpp/CellBuilder.h"

#include <cpl_error.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The catalogue files come from GDAL's data folder; names are appended to this text as they are.
const std::string kCatalogueFolder = std::string(QORVEL_FUZZ_CATALOGUE_DIR) + "/";

// A folder of its own for this process, under a name that is the same from run to run: the
// paths reach string comparisons that steer libFuzzer's mutations, so a random name would
// make two runs of the same commit differ. The first of qorvel-fuzz-convert.0, .1, ... whose
// lock no living process holds is taken; the folder and its lock file stay for the next run.
class Workspace {
public:
    Workspace() {
        // Memory-backed when the machine offers it: SQLite syncs the file at every commit.
        const fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        for (int slot = 0; slot < kSlots && lock_ < 0; ++slot) {
            root_ = base / ("qorvel-fuzz-convert." + std::to_string(slot));
            lock_ = TakeLock(root_);
        }
        if (lock_ < 0) {
            std::fprintf(stderr, "qorvel_fuzz_convert: no free work folder qorvel-fuzz-convert.N in %s\n",
                         base.c_str());
            std::abort();
        }
        RemoveAllButLock();  // whatever a process that died left behind
    }
    ~Workspace() {
        RemoveAllButLock();
        close(lock_);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    fs::path File(const char* name) const { return root_ / name; }

private:
    static constexpr int kSlots = 64;
    static constexpr const char* kLockName = "lock";

    // The descriptor of the folder's lock file, held exclusively; -1 when another process holds it.
    static int TakeLock(const fs::path& folder) {
        std::error_code ignored;
        fs::create_directory(folder, ignored);
        const int lock = open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock < 0) return -1;
        if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
            close(lock);
            return -1;
        }
        return lock;
    }

    void RemoveAllButLock() const {
        std::error_code ignored;
        std::vector<fs::path> doomed;
        for (const fs::directory_entry& entry : fs::directory_iterator(root_, ignored)) {
            if (entry.path().filename() != kLockName) doomed.push_back(entry.path());
        }
        for (const fs::path& path : doomed) fs::remove_all(path, ignored);
    }

    fs::path root_;
    int lock_ = -1;
};

// Standard output goes to /dev/null: the driver and the store print a line per step.
// libFuzzer and the sanitizers write to standard error, which stays open; the loader's
// lines there go through std::cerr, whose buffer is dropped.
void SilenceConverterOutput() {
    CPLSetErrorHandler(CPLQuietErrorHandler);
    std::cerr.rdbuf(nullptr);
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

void WriteBytes(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Removes what a previous run may have left beside the database.
void RemoveDatabase(const fs::path& database) {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(database.string() + suffix, ignored);
}

class Conversion {
public:
    Conversion()
        : template_(workspace_.File("template.sqlite")),
          database_(workspace_.File("run.sqlite")),
          cell_(workspace_.File("FUZZ0001.000")) {
        SilenceConverterOutput();
        const fs::path empty = workspace_.File("TEMPLATE.000");
        const std::string bytes = qorvel::testing::CellBuilder().Dsid("TEMPLATE.000").Dspm().Bytes();
        WriteBytes(empty, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        Convert(template_, empty);
    }

    void Run(const uint8_t* data, size_t size) {
        RemoveDatabase(database_);
        fs::copy_file(template_, database_, fs::copy_options::overwrite_existing);
        WriteBytes(cell_, data, size);
        Convert(database_, cell_);
    }

private:
    static void Convert(const fs::path& database, const fs::path& cell) {
        const std::vector<std::string> cells = {cell.string()};
        qorvel::processCharts(database.string(), cells, kCatalogueFolder);
        qorvel::writeTiledAreas(database.string(), cells, kCatalogueFolder);
    }

    Workspace workspace_;
    fs::path template_;
    fs::path database_;
    fs::path cell_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Conversion conversion;
    conversion.Run(data, size);
    return 0;
}
