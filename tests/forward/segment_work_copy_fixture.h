// The program's segment work copy for a test: a fresh data set takes Data_sub's place for the
// test's life and is released, arrays and all, at its end.
#pragma once
#include "core/data_set.h"
#include "core/program_instances.h"

struct Segment_Work_Copy {
    Data_Set* work = Create_Data_Set();
    Data_Set* saved = Data_sub;

    Segment_Work_Copy() { Data_sub = work; }
    ~Segment_Work_Copy()
    {
        Data_sub = saved;
        if (!work) return;
        work->Free_Splice_Arrays();
        Destroy_Data_Set(work);
    }
    Segment_Work_Copy(const Segment_Work_Copy&) = delete;
    Segment_Work_Copy& operator=(const Segment_Work_Copy&) = delete;
};
