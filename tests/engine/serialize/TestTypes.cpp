/*
 * Registers the test types through namespace-scope macros, and binds Marker's methods to string
 * names for lookup by name.
 */
#include "TestTypes.h"
#include "engine/core/TypeRegistry.h"

namespace sertest {
ENGINE_REGISTER_TYPE(Recorder);
ENGINE_REGISTER_TYPE(Marker).Method("Hit", &Marker::Hit).Method("Add", &Marker::Add).Method("Say", &Marker::Say);
ENGINE_REGISTER_TYPE(AllKinds);
ENGINE_REGISTER_TYPE(TestData);
ENGINE_REGISTER_TYPE(OtherData);
}  // namespace sertest
