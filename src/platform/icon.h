#pragma once

#include <memory>

namespace lilanbao {

// An application's image, opaque to the core. The platform that made it knows how to draw it.
class Icon {
public:
    class Image {
    public:
        virtual ~Image() = default;
    };

    explicit Icon(std::shared_ptr<const Image> image)
        : image_(std::move(image))
    {
    }

    const Image& image() const { return *image_; }

    // Icons compare by identity: the same image object.
    friend bool operator==(const Icon& a, const Icon& b) { return a.image_ == b.image_; }

private:
    std::shared_ptr<const Image> image_;
};

}  // namespace lilanbao
