#pragma once

namespace lilanbao {

class FileSystem;

// The operating-system services handed to the controller; one implementation per platform
// is chosen in the program entry, and tests assemble their own.
struct Platform {
    FileSystem& fileSystem;
};

}  // namespace lilanbao
