#pragma once
// Names of the UI enums, so scene files can write them as text ("Filled", "Radial360").
#include "engine/core/Fields.h"

// Declares EnumNames<T> for an enum; define it with ENGINE_UI_ENUM_NAMES in a .cpp.
#define ENGINE_UI_DECLARE_ENUM_NAMES(T)          \
    namespace engine {                           \
    template <>                                  \
    struct EnumNames<T> {                        \
        static const EnumInfo* Get();            \
    };                                           \
    }

#define ENGINE_UI_ENUM_NAMES(T, ...)                             \
    const ::engine::EnumInfo* ::engine::EnumNames<T>::Get() {    \
        static const ::engine::EnumInfo info{{__VA_ARGS__}};     \
        return &info;                                            \
    }
