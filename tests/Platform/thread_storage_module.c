/* A loadable module with a small block of thread storage of its own: loaded at
   run time, each thread's copy is a heap block the C library allocates on the
   thread's first use, as a GL driver's is. */
__thread long thread_storage_cells[3];

void* thread_storage_touch(long value) {
    thread_storage_cells[1] = value;
    return thread_storage_cells;
}
