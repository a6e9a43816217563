#ifndef LUMEQ_THREADSCOPE_H
#define LUMEQ_THREADSCOPE_H

// While it lives, OpenMP's parallel regions started on this thread run on
// `threads` threads (0: leaves the number as it is); the number before
// comes back when it goes. OpenMP keeps the number per thread, so another
// thread's runs are untouched.
class ThreadScope
{
public:
    explicit ThreadScope(int threads);
    ~ThreadScope();

    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    int saved;
    bool set;
};

#endif
