// Small helpers of the DEM file tools: progress step, spacing and area
// normalisation, file size and leading blanks.
#pragma once

void setstep(long n, int* step);
// The spacings of a frame in degrees: for unit 'D' or 'd' each is taken as
// arc seconds when larger than its extent * 3599 / count, else rounded to
// 1/360000 degree; for 'S' or 's' (arc seconds) both are divided by 3600;
// other units are left as they are.
void norm_resol(char unit, int cols, int lines, double ul_n, double ul_e, double lr_n, double lr_e,
                double* res_e, double* res_n);
void norm_area(char unit, double res_e, double res_n, double* west, double* north, double* east,
               double* south);
int get_file_size(const char* path);
void shiftvalue(char* text);
