#pragma once

// A shared object's reference count. drop never deletes: the owner (the image or
// sprite manager) deletes the object once its count is 0 or less.
class RefCounter {
public:
    RefCounter() : refs(0) {}
    virtual void grab() { ++refs; }
    virtual void drop() { --refs; }
    int getRefs() const { return refs; }

protected:
    ~RefCounter() {}
    int refs;
};
