#pragma once
// Small host-header helpers compiled into the modules.

// Destroys and frees the object; nothing for null.
template <class T>
void deleteObjectPointer(T* object) {
    if (object != nullptr) delete object;
}
