#pragma once
namespace kx::server {
// Closure tables of the goods-category and area trees: Bs_Update_GoodsTypeTree, Bs_Update_AREATree.
void registerTreeProcedures();
} // namespace kx::server
