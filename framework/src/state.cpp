/*
 * Keeps one object per type under a mutex: a second insert for a type is refused with false, and
 * find gives null for an unknown type.
 */
#include "app_core.hpp"

namespace fw::detail {

bool StateRegistry::insert(std::type_index type, std::shared_ptr<void> holder, void* ptr) {
    std::lock_guard lock(mutex_);
    return entries_.emplace(type, Entry{std::move(holder), ptr}).second;
}

void* StateRegistry::find(std::type_index type) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(type);
    return it == entries_.end() ? nullptr : it->second.ptr;
}

}  // namespace fw::detail
