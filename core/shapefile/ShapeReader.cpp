#include "shapefile/ShapeReader.h"

#include <cerrno>

#include "os/FileSystem.h"
#include "shapefile/IndexCheck.h"
#include "text/FailureReason.h"

namespace korvel {

ShapeReader::ShapeReader(const ShapeSet& set) {
    // The kinds the set was just found with, where it was (ShapeSet::Source): each
    // name is then looked up once. The opening itself refuses anything but a
    // regular file under a name swapped meanwhile (os::OpenRegularFile).
    const std::vector<std::string> files = set.files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        const os::FileFacts* found = set.foundAt(i);
        const os::FileKind kind = found ? found->kind : os::KindOf(path);
        if (kind == os::FileKind::Folder || kind == os::FileKind::Other) {
            failureReason_ = FailureReason(kind == os::FileKind::Folder ? EISDIR : ESPIPE, path);
            return;
        }
    }
    if (!IndexClaimFitsFile(set.indexFile))
        return;
    handle_ = SHPOpenLL(ShapelibName(set.layer).c_str(), "rb", io_.hooks());
    if (!handle_) {
        // Named as the set names them, without the "./" that an empty layer is given.
        const auto shown = [&set](const std::string& path) {
            return set.layer.empty() && path.rfind("./", 0) == 0 ? path.substr(2) : path;
        };
        failureReason_ = ShapeFileFailureReason(io_, shown);
        return;
    }
    int type = SHPT_NULL;
    SHPGetInfo(handle_, &recordCount_, &type, lower_, upper_);
    shapeType_ = type;
}

void ShapeReader::close() {
    if (handle_)
        SHPClose(handle_);
    // Makes a second close harmless, such as the destructor's after an explicit one.
    handle_ = nullptr;
}

} // namespace korvel
