/*
 * Builds the one message string shared by the block manager's exceptions and defines the texts
 * that name the failing operation; the header's extern declarations must come first, since a
 * namespace-scope const is otherwise local to its file.
 */
#include "insar/calbrune/block_manager_exception.h"

// The leading std::string makes each + a concatenation; reason must not be null.
BLOCK_MANAGER_EXCEPTION::BLOCK_MANAGER_EXCEPTION(const char* reason, const std::string& where)
    : std::runtime_error(std::string("ERROR::Block Manager Runtime Error::") + reason + where) {}

// The leading space separates it from a reason put in front, as Refuse does.
const char* const BMG_WHERE_INIT =
    " Function: void BLOCK_MGR::Init(const char *Vfile_in, const char *Vfile_out, ... ).";
// SaveOverlapMask throws with this text too, not only CreateOutput.
const char* const BMG_WHERE_CREATE_OUTPUTFILE =
    " Function: void create_outputfile(const char* aname, const int height, const int width ).";
const char* const BMG_WHERE_GET_BLOCK_FROM_FILE =
    " Function: void GetBlockfromFile( CBlock<T_block> &cfile, const char *fname, CBlock<T_block> "
    "&cblock, Mat<T_block>  &block)";
const char* const BMG_WHERE_PUT_BLOCK_INTO_FILE =
    " Function: void PutBlockintoFile(  CBlock<T_block> &class_block, Mat<T_block> &block, const "
    "char *fname ).";
const char* const BMG_WHERE_GET_BLOCK =
    " Function void block_mgr::GetBlock(int idx_block_row,int idx_block_col, Mat<Tcalc> &block_Tcalc).";
const char* const BMG_WHERE_PUT_BLOCK =
    " Function: void block_mgr::PutBlock(int idx_block_row, int idx_block_col, Mat<Tcalc> &block).";
// Complete throws with it as well, so it can appear before any rename was tried.
const char* const BMG_WHERE_COMMIT = " Function: void BLOCK_MGR::Commit().";
const char* const BMG_UNKNOWN_WEIGHTING = "Specified weighting scheme is unknown.";
