#pragma once
namespace kx::server {
// Closure tables of the goods-category and area trees: Bs_Update_GoodsTypeTree, Bs_Update_AREATree.
void registerTreeProcedures();
// UpDatePriceQX: hands the template operator's column layouts to every operator.
void registerLayoutProcedures();
} // namespace kx::server
namespace kx::server {
// INSERTTOSecurity: rights rows of an operator for every function code; SET_GOODS_COL: custom goods captions
// into the column layouts.
void registerRightsProcedures();
} // namespace kx::server
