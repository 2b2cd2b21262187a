// Numbers reach the data-structure built-ins as values of any number kind: an
// integer value (what integer arithmetic in code leaves) reads as its number,
// not as the bits of a real.
#include <gtest/gtest.h>

#include "DSTestUtil.h"

namespace {

Arg Int32(int32_t x) {
    Value v;
    v.v64 = 0;
    v.v32 = x;
    v.kind = VALUE_INT32;
    return Arg(v);
}

TEST_F(DSTest, IntegerArgumentsReadAsTheirNumbers) {
    const int g = Id("ds_grid_create", {3, 3});
    Call("ds_grid_set", {g, 1, 2, 7.0});
    EXPECT_EQ(Call("ds_grid_get", {Int32(g), Int32(1), Int32(2)}).real(), 7);
    EXPECT_EQ(Call("ds_grid_get", {g, Int64(1), Int64(2)}).real(), 7);
    Call("ds_grid_set", {Int32(g), Int32(2), Int32(0), 9.0});
    EXPECT_EQ(Call("ds_grid_get", {g, 2, 0}).real(), 9);

    const int l = Id("ds_list_create");
    Call("ds_list_add", {l, 10.0, 20.0, 30.0});
    EXPECT_EQ(Call("ds_list_find_value", {Int32(l), Int32(2)}).real(), 30);
}

}  // namespace
