#include "settings/collection_organization.h"

#include "text/uuid.h"

namespace lilanbao {

CollectionGroup CollectionGroup::named(std::string name)
{
    return CollectionGroup{text::newUUID(), std::move(name)};
}

}  // namespace lilanbao
