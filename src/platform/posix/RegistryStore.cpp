#include "RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "Descriptors.h"
#include "PosixPath.h"

namespace {

// Linux follows no more links than this on the way to a file.
constexpr int MaxLinkHops = 40;

// The file that a chain of symbolic links finally names, a relative target
// taken from its link's folder; a dangling link names the file that a change
// creates. A loop ends nowhere: its last link, which reading then refuses.
std::string FinalTarget(std::string path) {
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        std::error_code failed;
        const std::string target = std::filesystem::read_symlink(path, failed).string();
        if (failed || target.empty())
            return path;
        if (target[0] == '/') {
            path = target;
        } else {
            path = FolderOf(path);
            path += '/';
            path += target;
        }
    }
    return path;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An exclusive flock on the lock file, held while the object lives.
class FileLock {
public:
    explicit FileLock(const std::string& path)
        : Fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)) {
        int locked = 0;
        while (Fd >= 0 && (locked = flock(Fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (Fd >= 0 && locked != 0) {
            close(Fd);
            Fd = -1;
        }
    }
    ~FileLock() {
        if (Fd >= 0)
            close(Fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return Fd >= 0; }

private:
    int Fd;
};

bool ReadAll(int fd, std::string& text) {
    char buffer[65536];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0 && errno != EINTR)
            return false;
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
    }
}

// Writes the text beside the file, syncs it and renames it over the file;
// the new file keeps the old one's permission bits. Whatever lies at the new
// file's name (a killed change's file, a link) goes first, never followed.
bool ReplaceFile(const std::string& file, const std::string& text) {
    std::string fresh = file + ".new";
    unlink(fresh.c_str());
    int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat old;
    bool written = (stat(file.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0) &&
                   WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || rename(fresh.c_str(), file.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder; the new file is in place either way.
    SyncFolder(FolderOf(file));
    return true;
}

} // namespace

const char* RootKeyName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    return nullptr;
}

std::string RegistryFileOf(HKEY root) {
    std::string machine = Variable("ALBUFIX_REGISTRY");
    if (machine.empty())
        machine = "/var/lib/albufix/HKEY_LOCAL_MACHINE.reg";
    if (root == HKEY_LOCAL_MACHINE)
        return machine;
    if (root != HKEY_CURRENT_USER)
        return "";
    std::string user = Variable("ALBUFIX_REGISTRY_HKCU");
    return user.empty() ? FolderOf(machine) + "/HKEY_CURRENT_USER.reg" : user;
}

// Opened without blocking, so that a FIFO in the file's place cannot stop the run.
bool ReadRegistryFile(const std::string& file, RegKeys& keys) {
    keys.clear();
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat status;
    std::string text;
    bool read = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ReadAll(fd, text);
    close(fd);
    return read && ParseRegedit4(text, keys);
}

// Links to the file are kept: the file they finally name is replaced, by a
// new file beside it under a lock beside it.
bool ChangeRegistryFile(const std::string& file, bool createFolder, const std::function<bool(RegKeys&)>& change) {
    const std::string target = FinalTarget(file);
    std::string folder = FolderOf(target);
    if (createFolder) {
        std::error_code ignored; // what went wrong shows in the test below
        std::filesystem::create_directories(folder, ignored);
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0 || (access(target.c_str(), W_OK) != 0 && errno != ENOENT))
        return false;
    FileLock lock(target + ".lock");
    RegKeys keys;
    if (!lock.Held() || !ReadRegistryFile(target, keys))
        return false;
    return !change(keys) || ReplaceFile(target, WriteRegedit4(keys));
}
