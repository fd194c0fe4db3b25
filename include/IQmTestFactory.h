#pragma once

// The device library's test factory. This library only stores a pointer to
// it, so it stays opaque.
class IQmTestFactory;
