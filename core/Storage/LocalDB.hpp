#pragma once
#include <memory>

#include "core/Binlog/ObjectStore.hpp"
#include "core/Storage/FTSIndex.hpp"

namespace zuno {

// The older stack's in-memory local store: an object store and a text index, both shared.
class LocalDB {
public:
    LocalDB(std::shared_ptr<ObjectStore> objects, std::shared_ptr<FTSIndex> fts)
        : objects_(std::move(objects)), fts_(std::move(fts)) {}

    const std::shared_ptr<ObjectStore>& objects() const noexcept { return objects_; }
    const std::shared_ptr<FTSIndex>& fts() const noexcept { return fts_; }

private:
    const std::shared_ptr<ObjectStore> objects_;
    const std::shared_ptr<FTSIndex> fts_;
};

} // namespace zuno
